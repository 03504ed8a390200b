#include "chartPanel.h"

#include "axisTicks.h"
#include "chartPicture.h"
#include "chartView.h"
#include "decimation.h"
#include "filePlacement.h"
#include "measuredValue.h"

#include <QDateTime>
#include <QGraphicsLayout>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace QtCharts;

namespace viewer {
namespace {

const char* const axisTitles[] = {"Voltage (mV)", "Current (mA)", "SOC (%)"};
const QColor seriesColours[seriesCount] = {
    QColor(20, 60, 200), QColor(200, 30, 30),  QColor(90, 160, 240), QColor(240, 140, 40),
    QColor(20, 150, 60), QColor(150, 60, 180), QColor(120, 120, 20),
};
// A width change smaller than this (axis labels growing by a digit) is not redrawn for.
constexpr int redrawWidthChange_px = 8;

} // namespace

ChartPanel::ChartPanel(const Recording& recording, QWidget* parent)
    : QWidget(parent), recording_(recording), chart_(new QChart) {
    // The window's check boxes, in the series' colours, are the legend.
    chart_->legend()->hide();
    chart_->setAnimationOptions(QChart::NoAnimation);
    timeAxis_ = new QCategoryAxis;
    timeAxis_->setTitleText("Time");
    timeAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    for (std::size_t q = 0; q < valueAxes_.size(); ++q) {
        valueAxes_[q] = new QValueAxis;
        valueAxes_[q]->setTitleText(axisTitles[q]);
        // An interval before the dynamic ticks: with none, the axis would label without end.
        valueAxes_[q]->setRange(0, 100);
        valueAxes_[q]->setTickInterval(20);
        valueAxes_[q]->setTickAnchor(0);
        valueAxes_[q]->setTickType(QValueAxis::TicksDynamic);
        chart_->addAxis(valueAxes_[q], q == 0 ? Qt::AlignLeft : Qt::AlignRight);
    }
    // The compared record's lines first, so that the record's own are drawn over them.
    std::array<QColor, seriesCount> colours;
    std::copy(std::begin(seriesColours), std::end(seriesColours), colours.begin());
    overlay_ = std::make_unique<CompareOverlay>(
        chart_, timeAxis_, std::array<QAbstractAxis*, 3>{valueAxes_[0], valueAxes_[1], valueAxes_[2]},
        colours);
    for (int s = 0; s < seriesCount; ++s)
        pieces_.emplace_back([this, s] { return newLine(s); });
    view_ = new ChartView(chart_, this);
    connect(view_, &ChartView::timeRangeWanted, this, &ChartPanel::showTimeRange);
    connect(view_, &ChartView::valueZoomWanted, this, &ChartPanel::onValueZoom);
    // Drawn again once the layout has given the plot its width, and after a resize.
    connect(chart_, &QChart::plotAreaChanged, this, [this](const QRectF& area) {
        if (std::abs(int(area.width()) - drawnWidth_) < redrawWidthChange_px || refreshDue_)
            return;
        refreshDue_ = true;
        QTimer::singleShot(0, this, [this] {
            refreshDue_ = false;
            refresh();
        });
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

QLineSeries* ChartPanel::newLine(int s) {
    auto* line = new QLineSeries;
    line->setName(seriesInfos[std::size_t(s)].name);
    // A cosmetic one-pixel pen: wider pens go through the path stroker, which costs several
    // times more per point on every redraw.
    QPen pen(seriesColours[s]);
    pen.setWidth(1);
    pen.setCosmetic(true);
    if (seriesInfos[std::size_t(s)].source == Source::Mcu && s <= McuCurrent)
        pen.setStyle(Qt::DashLine);
    line->setPen(pen);
    chart_->addSeries(line);
    line->attachAxis(timeAxis_);
    line->attachAxis(valueAxes_[std::size_t(seriesInfos[std::size_t(s)].quantity)]);
    return line;
}

int ChartPanel::buckets() const {
    return std::max(100, int(chart_->plotArea().width()));
}

int ChartPanel::pieces(int s) const {
    return pieces_[std::size_t(s)].used();
}

void ChartPanel::setFollowing(bool following) {
    if (following == following_)
        return;
    following_ = following;
    emit followingChanged(following);
}

void ChartPanel::fitAll() {
    for (int a = 0; a < axisCount; ++a)
        if (locked_[std::size_t(a)]) {
            locked_[std::size_t(a)] = false;
            emit axisLockChanged(a, false);
        }
    setFollowing(true);
    refresh();
}

void ChartPanel::showTimeRange(double from_ms, double to_ms) {
    if (!(to_ms > from_ms))
        return;
    from_ms_ = from_ms;
    to_ms_ = to_ms;
    setFollowing(false);
    refresh();
}

void ChartPanel::setAxisLocked(int axis, bool locked) {
    if (locked_[std::size_t(axis)] == locked)
        return;
    locked_[std::size_t(axis)] = locked;
    emit axisLockChanged(axis, locked);
    if (!locked)
        refresh();
}

void ChartPanel::zoomAxis(int axis, double value, double factor) {
    QValueAxis* a = valueAxes_[std::size_t(axis)];
    const double lo = a->min(), hi = a->max();
    const double f = hi > lo ? (value - lo) / (hi - lo) : 0.5;
    const double span = std::max((hi - lo) * factor, 1e-6);
    setAxisLocked(axis, true);
    applyValueAxis(axis, value - f * span, value + (1 - f) * span);
}

void ChartPanel::setSocFitted(bool fitted) {
    if (fitted == socFitted_)
        return;
    socFitted_ = fitted;
    refresh();
}

void ChartPanel::onValueZoom(ChartView::AxisSide side, double yFraction, double factor) {
    int axis = 0;
    if (side != ChartView::AxisSide::Left) {
        const bool current = valueAxes_[1]->isVisible(), soc = valueAxes_[2]->isVisible();
        if (!current && !soc)
            return;
        axis = !soc || (current && side == ChartView::AxisSide::RightNear) ? 1 : 2;
    } else if (!valueAxes_[0]->isVisible()) {
        return;
    }
    QValueAxis* a = valueAxes_[std::size_t(axis)];
    zoomAxis(axis, a->min() + yFraction * (a->max() - a->min()), factor);
}

void ChartPanel::applyTimeAxis() {
    const int width = int(chart_->plotArea().width());
    const int wanted = std::clamp(width / 120, 2, 10);
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(from_ms_));
    const report::Ticks ticks =
        report::timeTicks(from_ms_ / 1000.0, to_ms_ / 1000.0, wanted, start.offsetFromUtc());
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(qint64(to_ms_));
    const bool days = start.date() != end.date() && ticks.step >= 3600;
    const char* format = ticks.step < 1    ? "HH:mm:ss.zzz"
                         : ticks.step < 60 ? "HH:mm:ss"
                         : days            ? "dd.MM. HH:mm"
                                           : "HH:mm";
    // Labelled anew only when the ticks change: a growing record keeps them for a while.
    QStringList labels;
    QVector<double> at;
    for (int k = 0; k < ticks.count; ++k) {
        const double t_ms = ticks.at(k) * 1000.0;
        labels << QDateTime::fromMSecsSinceEpoch(qint64(std::llround(t_ms))).toString(format);
        at << t_ms;
    }
    if (labels != timeAxis_->categoriesLabels() || at != tickTimes_) {
        for (const QString& label : timeAxis_->categoriesLabels())
            timeAxis_->remove(label);
        timeAxis_->setStartValue(at.isEmpty() ? from_ms_ : at.front() - 1);
        for (int k = 0; k < labels.size(); ++k)
            timeAxis_->append(labels[k], at[k]);
        tickTimes_ = at;
    }
    timeAxis_->setRange(from_ms_, to_ms_);
    view_->setTimeRange(from_ms_, to_ms_);
}

void ChartPanel::applyValueAxis(int axis, double lo, double hi) {
    QValueAxis* a = valueAxes_[std::size_t(axis)];
    const int wanted = std::clamp(int(chart_->plotArea().height()) / 70, 3, 8);
    if (!locked_[std::size_t(axis)])
        report::widenToTicks(&lo, &hi, wanted);
    const report::Ticks ticks = report::niceTicks(lo, hi, wanted);
    if (!(ticks.step > 0) || !(hi > lo))
        return;
    // The interval that suits the wider of the old and new ranges first, so that the axis
    // never labels a wide range at a narrow range's interval, not even for one layout.
    if (ticks.step > a->tickInterval())
        a->setTickInterval(ticks.step);
    a->setRange(lo, hi);
    a->setTickInterval(ticks.step);
    a->setLabelFormat(QString("%.%1f").arg(report::tickDecimals(ticks.step)));
}

void ChartPanel::refresh() {
    if (following_) {
        double first, last;
        const bool own = recording_.timeRange(&first, &last);
        double overFirst, overLast;
        if (overlay_->timeRange(&overFirst, &overLast)) {
            first = own ? std::min(first, overFirst) : overFirst;
            last = own ? std::max(last, overLast) : overLast;
        }
        if (own || overlay_->active()) {
            // A record of one instant still gets a range to draw in.
            if (last - first < 1000)
                last = first + 1000;
            from_ms_ = first;
            to_ms_ = last;
        }
    }
    drawnWidth_ = int(chart_->plotArea().width());
    for (Source source : {Source::Sm, Source::Mcu})
        gaps_[std::size_t(source)].update(recording_.times(source), recording_.generation(source));
    const int n = buckets();
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::array<double, 3> lo{inf, inf, inf}, hi{-inf, -inf, -inf};
    std::vector<double> unread; // times of values that are no readings, in view
    // The lines' new points first, the axes next, the points handed over last: each line is
    // laid out once (see linePieces.h).
    for (int s = 0; s < seriesCount; ++s) {
        const SeriesInfo& info = seriesInfos[std::size_t(s)];
        if (!seriesVisible(s))
            continue;
        const auto& x = recording_.times(info.source);
        const auto& y = recording_.values(s);
        BlockExtremes& blocks = blocks_[std::size_t(s)];
        if (blocksOf_[std::size_t(s)] != recording_.generation(info.source)) {
            blocks.clear();
            blocksOf_[std::size_t(s)] = recording_.generation(info.source);
        }
        blocks.update(y);
        const std::vector<PlotPoint> points =
            decimateMinMax(x.data(), y.data(), x.size(), from_ms_, to_ms_, n, &blocks);
        const auto axis = std::size_t(info.quantity);
        for (const PlotPoint& p : points) {
            if (!isMeasured(p.y)) {
                if (p.x >= from_ms_ && p.x <= to_ms_)
                    unread.push_back(p.x);
                continue;
            }
            if (p.x >= from_ms_ && p.x <= to_ms_) {
                lo[axis] = std::min(lo[axis], p.y);
                hi[axis] = std::max(hi[axis], p.y);
            }
        }
        pieces_[std::size_t(s)].stage(points, gaps_[std::size_t(info.source)]);
    }
    std::array<bool, seriesCount> shown;
    for (int s = 0; s < seriesCount; ++s)
        shown[std::size_t(s)] = seriesVisible(s);
    overlay_->stage(from_ms_, to_ms_, n, shown, lo, hi);
    applyTimeAxis();
    for (int a = 0; a < axisCount; ++a) {
        QValueAxis* axis = valueAxes_[std::size_t(a)];
        const bool data = lo[std::size_t(a)] <= hi[std::size_t(a)];
        // An axis without data says nothing: hidden rather than labelled with a made-up range.
        axis->setVisible(data || locked_[std::size_t(a)]);
        if (locked_[std::size_t(a)]) {
            applyValueAxis(a, axis->min(), axis->max());
            continue;
        }
        if (!data)
            continue;
        double from = lo[std::size_t(a)], to = hi[std::size_t(a)];
        // A SOC fitted to its data may change by a tenth of a percent: a finer least pad.
        const double pad = std::max(Quantity(a) == Quantity::Soc_percent ? 0.05 : 1.0, (to - from) * 0.05);
        if (Quantity(a) == Quantity::Soc_percent && !socFitted_) {
            // 0 to 100 %, widened only where data lie outside.
            from = from < 0 ? from - pad : 0;
            to = to > 100 ? to + pad : 100;
        } else {
            from -= pad;
            to += pad;
        }
        applyValueAxis(a, from, to);
    }
    for (int s = 0; s < seriesCount; ++s)
        if (seriesVisible(s))
            pieces_[std::size_t(s)].apply();
    overlay_->apply();
    std::vector<ChartView::StepMark> marks;
    for (const StepInfo& step : recording_.steps())
        marks.push_back({step.start_ms, QString("step %1").arg(step.step)});
    view_->setStepMarks(std::move(marks));
    std::sort(unread.begin(), unread.end());
    unread.erase(std::unique(unread.begin(), unread.end()), unread.end());
    view_->setUnreadMarks(std::move(unread));
}

void ChartPanel::setSeriesVisible(int s, bool visible) {
    pieces_[std::size_t(s)].first()->setVisible(visible);
    if (!visible)
        pieces_[std::size_t(s)].clear();
    refresh();
}

QColor ChartPanel::seriesColour(int s) const {
    return seriesColours[s];
}

bool ChartPanel::seriesVisible(int s) const {
    return pieces_[std::size_t(s)].first()->isVisible();
}

QImage ChartPanel::picture(const QStringList& captions) const {
    std::vector<LegendEntry> legend;
    for (int s = 0; s < seriesCount; ++s)
        if (seriesVisible(s))
            legend.push_back({seriesColours[s], seriesInfos[std::size_t(s)].name});
    if (const CompareRecord* other = overlay_->record())
        for (int s = 0; s < seriesCount; ++s)
            if (seriesVisible(s) && !other->recording.times(seriesInfos[std::size_t(s)].source).empty())
                legend.push_back({overlay_->colour(s), overlay_->name(s)});
    // The chart lays itself out when the event loop turns; a picture taken right after a
    // refresh must not show the axes as they were before it.
    if (chart_->layout())
        chart_->layout()->activate();
    return composePicture(view_->grab(), captions, legend);
}

bool ChartPanel::exportPng(const QString& path, const QStringList& captions, QString* why) const {
    const QImage image = picture(captions);
    try {
        common::placeFileAt(path.toStdString(), [&image](const std::string& temp) {
            if (!image.save(QString::fromStdString(temp), "PNG"))
                throw std::runtime_error("cannot write the picture");
        });
        return true;
    } catch (const common::PlacementError& e) {
        if (why)
            *why = QString::fromStdString(e.what());
        return false;
    }
}

} // namespace viewer
