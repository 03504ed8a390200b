#include "sidePanel.h"

#include "chartPanel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

namespace viewer {

namespace {

// A small square of the series' colour, so that the check boxes are the plot's legend.
QIcon swatch(const QColor& colour) {
    QPixmap pixmap(14, 14);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

} // namespace

SidePanel::SidePanel(ChartPanel* chart, QWidget* parent) : QWidget(parent) {
    auto* seriesBox = new QGroupBox("Series");
    auto* seriesLayout = new QVBoxLayout(seriesBox);
    for (int s = 0; s < seriesCount; ++s) {
        auto* box = new QCheckBox(seriesInfos[std::size_t(s)].name);
        box->setIcon(swatch(chart->seriesColour(s)));
        box->setObjectName(QString("checkSeries%1").arg(s));
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, chart,
                [chart, s](bool on) { chart->setSeriesVisible(s, on); });
        seriesLayout->addWidget(box);
    }
    // A locked axis keeps its range while rows arrive.
    auto* axesBox = new QGroupBox("Axes");
    auto* axesLayout = new QVBoxLayout(axesBox);
    const char* const lockNames[] = {"Lock voltage axis", "Lock current axis", "Lock SOC axis"};
    std::array<QCheckBox*, ChartPanel::axisCount> locks{};
    for (int a = 0; a < ChartPanel::axisCount; ++a) {
        auto* box = new QCheckBox(lockNames[a]);
        box->setObjectName(QString("checkLockAxis%1").arg(a));
        connect(box, &QCheckBox::toggled, chart,
                [chart, a](bool on) { chart->setAxisLocked(a, on); });
        axesLayout->addWidget(box);
        locks[std::size_t(a)] = box;
    }
    auto* fitSoc = new QCheckBox("SOC axis fits the data");
    fitSoc->setObjectName("checkFitSoc");
    fitSoc->setToolTip("Unchecked: the SOC axis spans 0 to 100 %");
    connect(fitSoc, &QCheckBox::toggled, chart, &ChartPanel::setSocFitted);
    axesLayout->addWidget(fitSoc);
    connect(chart, &ChartPanel::axisLockChanged, this,
            [locks](int a, bool on) { locks[std::size_t(a)]->setChecked(on); });
    layout_ = new QVBoxLayout(this);
    layout_->addWidget(seriesBox);
    layout_->addWidget(axesBox);
    layout_->addStretch(1);
    setFixedWidth(220);
}

void SidePanel::addButton(const char* text, const char* objectName, const char* toolTip,
                          std::function<void()> clicked) {
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setToolTip(toolTip);
    connect(button, &QPushButton::clicked, this, std::move(clicked));
    // Before the stretch at the end.
    layout_->insertWidget(layout_->count() - 1, button);
}

void SidePanel::addWidget(QWidget* widget) {
    layout_->insertWidget(layout_->count() - 1, widget);
}

void SidePanel::addHint(const char* text) {
    auto* hint = new QLabel(text);
    hint->setWordWrap(true);
    layout_->insertWidget(layout_->count() - 1, hint);
}

} // namespace viewer
