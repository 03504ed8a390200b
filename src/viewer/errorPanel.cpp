#include "errorPanel.h"

#include "axisTicks.h"
#include "chartPanel.h"
#include "chartView.h"
#include "errorTrack.h"
#include "testCases.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGraphicsSimpleTextItem>
#include <QGridLayout>
#include <QGroupBox>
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

const char* const titles[3] = {"NomSOC error (pp)", "CusSOC error (pp)", "SmoothSOC error (pp)"};
// The main plot's SOC colours.
const QColor colours[3] = {QColor(20, 150, 60), QColor(150, 60, 180), QColor(120, 120, 20)};
// Room for three labelled ticks: the plot's height goes to the main chart.
constexpr int chartHeight_px = 70;
// The tick labels a chart has room for, each a line of its font apart at least.
int labelRows(const QChartView& view) {
    constexpr int labelGap_px = 4;
    const int line = QFontMetrics(view.font()).height() + labelGap_px;
    return std::max(2, int(view.chart()->plotArea().height()) / std::max(1, line) + 1);
}

} // namespace

ErrorPanel::ErrorPanel(ErrorTrack& track, const ChartPanel& main, QWidget* parent)
    : QWidget(parent), track_(track), main_(main) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    controls_ = new QGroupBox("SOC error");
    auto* head = new QGridLayout(controls_);
    shown_ = new QCheckBox("Show the error charts");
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
    reference_->setWordWrap(true);
    head->addWidget(shown_, 0, 0, 1, 2);
    head->addWidget(reference_, 1, 0, 1, 2);
    head->addWidget(new QLabel("Nominal capacity:"), 2, 0, 1, 2);
    head->addWidget(capacity_, 3, 0);
    for (int f = 0; f < 3; ++f) {
        auto* chart = new QChart;
        chart->legend()->hide();
        chart->setAnimationOptions(QChart::NoAnimation);
        chart->setMargins(QMargins(0, 0, 0, 0));
        chart->setBackgroundRoundness(0);
        auto* time = new QValueAxis;
        time->setLabelsVisible(false);
        time->setTickCount(2);
        // The title inside the plot, whole: along the axis it would be cut to the chart's
        // height and take the room of the tick labels.
        auto* error = new QValueAxis;
        error->setRange(-1, 1);
        error->setTickInterval(1);
        error->setTickAnchor(0);
        error->setTickType(QValueAxis::TicksDynamic);
        // The tick labels are drawn here (placeTickLabels): the chart's own, with a plot area
        // set by hand, are cut to "..." in a chart this low.
        error->setLabelsVisible(false);
        auto* title = new QGraphicsSimpleTextItem(titles[f], chart);
        title->setBrush(colours[f].darker(130));
        title->setZValue(50);
        titles_[std::size_t(f)] = title;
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

QStringList ErrorPanel::tickLabels(int figure) const {
    QStringList texts;
    for (const QGraphicsSimpleTextItem* label : tickLabels_[std::size_t(figure)])
        if (label->isVisible())
            texts << label->text();
    return texts;
}

void ErrorPanel::placeTickLabels(std::size_t f) {
    const QValueAxis* axis = errorAxes_[f];
    const QRectF area = charts_[f]->plotArea();
    const double lo = axis->min(), hi = axis->max(), step = axis->tickInterval();
    std::vector<QGraphicsSimpleTextItem*>& labels = tickLabels_[f];
    std::size_t used = 0;
    if (hi > lo && step > 0 && area.height() > 0) {
        const int decimals = report::tickDecimals(step);
        for (double k = std::ceil(lo / step - 1e-9); k * step <= hi + 1e-9 * step; ++k) {
            if (labels.size() <= used) {
                labels.push_back(new QGraphicsSimpleTextItem(charts_[f]));
                labels.back()->setZValue(50);
            }
            QGraphicsSimpleTextItem* label = labels[used++];
            // + 0.0: no "-0".
            label->setText(QString::number(k * step + 0.0, 'f', decimals));
            const QRectF box = label->boundingRect();
            const double y = area.bottom() - (k * step - lo) / (hi - lo) * area.height();
            label->setPos(area.left() - 4 - box.width(),
                          std::clamp(y - box.height() / 2, 0.0, views_[f]->height() - box.height()));
            label->show();
        }
    }
    for (std::size_t k = used; k < labels.size(); ++k)
        labels[k]->hide();
}

void ErrorPanel::alignPlotAreas() {
    const QRectF main = main_.view()->chart()->plotArea();
    for (std::size_t f = 0; f < 3; ++f) {
        const QRectF own = views_[f]->rect();
        const QRectF area(main.left(), 3, main.width(), std::max(10.0, own.height() - 6));
        if (charts_[f]->plotArea() != area)
            charts_[f]->setPlotArea(area);
        titles_[f]->setPos(area.left() + 4, area.top());
        placeTickLabels(f);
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
        // Every tick labelled, at the decimals its step needs (-0.75 reads -0.75), no more
        // ticks than labels fit.
        const int fit = labelRows(*views_[f]);
        report::Ticks ticks = report::niceTicks(lo, hi, fit);
        // Coarser steps of 1, 2, 5 until the ticks around the data are no more than fit (with
        // zero inside and data either side, three at least).
        while (std::ceil(hi / ticks.step) - std::floor(lo / ticks.step) + 1 > std::max(fit, 3)) {
            const double mantissa = ticks.step / std::pow(10.0, std::floor(std::log10(ticks.step) + 1e-9));
            ticks.step *= mantissa < 1.5 || mantissa > 3.5 ? 2.0 : 2.5;
        }
        // The ends on ticks: an end between ticks takes a label's room of its own.
        lo = std::floor(lo / ticks.step) * ticks.step;
        hi = std::ceil(hi / ticks.step) * ticks.step;
        QValueAxis* axis = errorAxes_[f];
        if (ticks.step > axis->tickInterval())
            axis->setTickInterval(ticks.step);
        axis->setRange(lo, hi);
        axis->setTickInterval(ticks.step);
        placeTickLabels(f);
        for (std::size_t c = 0; c < cycles.size(); ++c) {
            lines[c].apply();
            lines[c].first()->setVisible(lines[c].first()->count() > 0);
        }
    }
}

} // namespace viewer
