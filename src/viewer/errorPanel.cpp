#include "errorPanel.h"

#include "axisTicks.h"
#include "chartPanel.h"
#include "chartView.h"
#include "errorTrack.h"
#include "testCases.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace QtCharts;

namespace viewer {
namespace {

const char* const titles[3] = {"NomSOC err (pp)", "CusSOC err (pp)", "SmoothSOC err (pp)"};
// The main plot's SOC colours.
const QColor colours[3] = {QColor(20, 150, 60), QColor(150, 60, 180), QColor(120, 120, 20)};
constexpr int chartHeight_px = 96;

} // namespace

ErrorPanel::ErrorPanel(ErrorTrack& track, const ChartPanel& main, QWidget* parent)
    : QWidget(parent), track_(track), main_(main) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* head = new QHBoxLayout;
    shown_ = new QCheckBox("SOC error");
    shown_->setObjectName("checkErrorPanel");
    shown_->setChecked(true);
    shown_->setToolTip("Each SOC figure's error against the reference from the SMU's charge");
    reference_ = new QLabel;
    reference_->setObjectName("labelErrorReference");
    reference_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    capacity_ = new QSpinBox;
    capacity_->setObjectName("spinNominalCapacity");
    capacity_->setRange(100, 100000);
    capacity_->setSuffix(" mAh");
    capacity_->setValue(int(std::lround(track_.nominalCapacity())));
    capacity_->setToolTip("The reference's capacity until the discharge's empty point is seen");
    head->addWidget(shown_);
    head->addWidget(reference_, 1);
    head->addWidget(new QLabel("Nominal capacity:"));
    head->addWidget(capacity_);
    layout->addLayout(head);
    for (int f = 0; f < 3; ++f) {
        auto* chart = new QChart;
        chart->legend()->hide();
        chart->setAnimationOptions(QChart::NoAnimation);
        chart->setMargins(QMargins(0, 0, 0, 0));
        chart->setBackgroundRoundness(0);
        auto* time = new QValueAxis;
        time->setLabelsVisible(false);
        time->setTickCount(2);
        auto* error = new QValueAxis;
        error->setTitleText(titles[f]);
        error->setTickCount(3);
        error->setLabelFormat("%.1f");
        chart->addAxis(time, Qt::AlignBottom);
        chart->addAxis(error, Qt::AlignLeft);
        auto* view = new QChartView(chart);
        view->setObjectName(QString("chartError%1").arg(f));
        view->setFixedHeight(chartHeight_px);
        view->setRenderHint(QPainter::Antialiasing, false);
        layout->addWidget(view);
        charts_[std::size_t(f)] = chart;
        views_[std::size_t(f)] = view;
        timeAxes_[std::size_t(f)] = time;
        errorAxes_[std::size_t(f)] = error;
    }
    connect(shown_, &QCheckBox::toggled, this, [this](bool on) { setChartsShown(on); });
    connect(capacity_, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int mAh) {
        track_.setNominalCapacity(mAh);
        refresh();
        emit capacityChanged();
    });
    // The charts keep the main plot's time range and plot width, so a time lies at one x in all.
    connect(main_.view()->chart(), &QChart::plotAreaChanged, this, [this] { alignPlotAreas(); });
    connect(main_.timeAxis(), &QValueAxis::rangeChanged, this, [this] {
        if (refreshDue_)
            return;
        refreshDue_ = true;
        // The window's redraw usually refreshes first, after the main plot's refresh moved the
        // range: then this one is dropped.
        QTimer::singleShot(0, this, [this] {
            if (refreshDue_)
                refresh();
        });
    });
    refresh();
}

bool ErrorPanel::chartsShown() const {
    return shown_->isChecked();
}

void ErrorPanel::setChartsShown(bool shown) {
    shown_->setChecked(shown);
    for (QChartView* v : views_)
        v->setVisible(shown);
    drawn_.reset();
    if (shown)
        refresh();
}

QString ErrorPanel::referenceText() const {
    return reference_->text();
}

int ErrorPanel::piecesShown(int figure) const {
    int n = 0;
    for (const LinePieces& l : lines_[std::size_t(figure)])
        n += l.first()->isVisible() && l.first()->count() > 0;
    return n;
}

void ErrorPanel::alignPlotAreas() {
    const QRectF main = main_.view()->chart()->plotArea();
    for (std::size_t f = 0; f < 3; ++f) {
        const QRectF own = views_[f]->rect();
        const QRectF area(main.left(), 6, main.width(), std::max(10.0, own.height() - 12));
        if (charts_[f]->plotArea() != area)
            charts_[f]->setPlotArea(area);
    }
}

void ErrorPanel::refresh() {
    refreshDue_ = false;
    const QString text = QString::fromStdString(track_.label());
    if (reference_->text() != text)
        reference_->setText(text);
    if (!chartsShown())
        return;
    alignPlotAreas();
    const double from = main_.shownFrom_ms(), to = main_.shownTo_ms();
    const int buckets = std::max(100, int(main_.view()->chart()->plotArea().width()));
    const auto& cycles = track_.cycles();
    const Drawn now{track_.generation(), track_.pointCount(), from, to, buckets};
    if (drawn_ && *drawn_ == now)
        return;
    drawn_ = now;
    if (blocksOf_ != track_.generation()) {
        for (auto& b : blocks_)
            b.clear();
        blocksOf_ = track_.generation();
    }
    for (std::size_t f = 0; f < 3; ++f) {
        constexpr double inf = std::numeric_limits<double>::infinity();
        double lo = inf, hi = -inf;
        auto& lines = lines_[f];
        auto& blocks = blocks_[f];
        blocks.resize(cycles.size());
        // The lines' points first, the axes next, the points handed over last (linePieces.h).
        for (std::size_t c = 0; c < cycles.size(); ++c) {
            if (lines.size() <= c)
                lines.emplace_back([this, f] {
                    auto* line = new QLineSeries;
                    QPen pen(colours[f]);
                    pen.setCosmetic(true);
                    pen.setWidth(1);
                    line->setPen(pen);
                    charts_[f]->addSeries(line);
                    line->attachAxis(timeAxes_[f]);
                    line->attachAxis(errorAxes_[f]);
                    return line;
                });
            const ErrorCycle& cycle = cycles[c];
            const auto& y = cycle.error_pp[f];
            blocks[c].update(y);
            const std::vector<PlotPoint> points =
                decimateMinMax(cycle.time_ms.data(), y.data(), y.size(), from, to, buckets, &blocks[c]);
            for (const PlotPoint& p : points)
                if (p.x >= from && p.x <= to) {
                    lo = std::min(lo, p.y);
                    hi = std::max(hi, p.y);
                }
            lines[c].stage(points, noGaps_);
        }
        for (std::size_t c = cycles.size(); c < lines.size(); ++c) {
            lines[c].clear();
            lines[c].first()->setVisible(false);
        }
        timeAxes_[f]->setRange(from, to);
        // Zero always in view: the sign of the error is what is read first.
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 0.0);
        if (!(hi > lo)) {
            lo = -1;
            hi = 1;
        }
        const double pad = std::max(0.1, (hi - lo) * 0.08);
        lo -= pad;
        hi += pad;
        report::widenToTicks(&lo, &hi, 3);
        errorAxes_[f]->setRange(lo, hi);
        for (std::size_t c = 0; c < cycles.size(); ++c) {
            lines[c].apply();
            lines[c].first()->setVisible(lines[c].first()->count() > 0);
        }
    }
}

} // namespace viewer
