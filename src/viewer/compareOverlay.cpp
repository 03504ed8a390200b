#include "compareOverlay.h"

#include <QPen>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <algorithm>

using namespace QtCharts;

namespace viewer {
namespace {

// How far towards white the compared record's colours are moved: the hue stays.
constexpr double lighten = 0.5;

QColor lighter(const QColor& c) {
    const auto up = [](int v) { return int(v + (255 - v) * lighten + 0.5); };
    return QColor(up(c.red()), up(c.green()), up(c.blue()));
}

} // namespace

CompareOverlay::CompareOverlay(QChart* chart, QAbstractAxis* timeAxis,
                               std::array<QAbstractAxis*, 3> valueAxes,
                               const std::array<QColor, seriesCount>& colours)
    : chart_(chart), timeAxis_(timeAxis), valueAxes_(valueAxes) {
    for (int s = 0; s < seriesCount; ++s) {
        colours_[std::size_t(s)] = lighter(colours[std::size_t(s)]);
        lines_.emplace_back([this, s] { return newLine(s); });
    }
}

QLineSeries* CompareOverlay::newLine(int s) {
    const SeriesInfo& info = seriesInfos[std::size_t(s)];
    auto* line = new QLineSeries;
    line->setName(name(s));
    // One cosmetic pixel, dashed where the chart's own line is.
    QPen pen(colours_[std::size_t(s)]);
    pen.setWidth(1);
    pen.setCosmetic(true);
    if (info.source == Source::Mcu && s <= McuCurrent)
        pen.setStyle(Qt::DashLine);
    line->setPen(pen);
    chart_->addSeries(line);
    line->attachAxis(timeAxis_);
    line->attachAxis(valueAxes_[std::size_t(info.quantity)]);
    line->setVisible(false);
    return line;
}

QString CompareOverlay::name(int s) const {
    const std::string file =
        record_ ? record_->fileNames[std::size_t(seriesInfos[std::size_t(s)].source)]
                : std::string();
    return QString("%1 (compare: %2)")
        .arg(seriesInfos[std::size_t(s)].name, QString::fromStdString(file));
}

void CompareOverlay::show(std::shared_ptr<const CompareRecord> record, double shift_ms,
                          QString description) {
    description_ = std::move(description);
    if (record != record_) {
        for (auto& b : blocks_)
            b.clear();
        ++generation_;
    }
    record_ = std::move(record);
    shift_ms_ = shift_ms;
    for (int s = 0; s < seriesCount; ++s) {
        for (QLineSeries* piece : lines_[std::size_t(s)].lines())
            piece->setName(name(s));
        if (!record_)
            clearSeries(s);
    }
}

bool CompareOverlay::timeRange(double* first_ms, double* last_ms) const {
    if (!record_ || !record_->recording.timeRange(first_ms, last_ms))
        return false;
    *first_ms += shift_ms_;
    *last_ms += shift_ms_;
    return true;
}

void CompareOverlay::clearSeries(int s) {
    lines_[std::size_t(s)].clear();
    lines_[std::size_t(s)].first()->setVisible(false);
    staged_[std::size_t(s)] = false;
}

int CompareOverlay::pointCount(int s) const {
    int n = 0;
    for (const QLineSeries* piece : lines_[std::size_t(s)].lines())
        n += piece->isVisible() ? piece->count() : 0;
    return n;
}

void CompareOverlay::stage(double from_ms, double to_ms, int buckets,
                           const std::array<bool, seriesCount>& shown, std::array<double, 3>& lo,
                           std::array<double, 3>& hi) {
    if (!record_)
        return;
    const Recording& rec = record_->recording;
    for (Source source : {Source::Sm, Source::Mcu})
        gaps_[std::size_t(source)].update(rec.times(source), generation_);
    // Decimated on the record's own time line, then moved to where it is drawn.
    const double x0 = from_ms - shift_ms_, x1 = to_ms - shift_ms_;
    for (int s = 0; s < seriesCount; ++s) {
        const SeriesInfo& info = seriesInfos[std::size_t(s)];
        const auto& x = rec.times(info.source);
        const auto& y = rec.values(s);
        if (!shown[std::size_t(s)] || x.empty()) {
            clearSeries(s);
            continue;
        }
        blocks_[std::size_t(s)].update(y);
        const std::vector<PlotPoint> points =
            decimateMinMax(x.data(), y.data(), x.size(), x0, x1, buckets, &blocks_[std::size_t(s)]);
        const auto axis = std::size_t(info.quantity);
        for (const PlotPoint& p : points)
            if (p.x >= x0 && p.x <= x1) {
                lo[axis] = std::min(lo[axis], p.y);
                hi[axis] = std::max(hi[axis], p.y);
            }
        lines_[std::size_t(s)].stage(points, gaps_[std::size_t(info.source)], shift_ms_);
        staged_[std::size_t(s)] = true;
    }
}

void CompareOverlay::apply() {
    for (int s = 0; s < seriesCount; ++s) {
        if (!staged_[std::size_t(s)])
            continue;
        lines_[std::size_t(s)].apply();
        lines_[std::size_t(s)].first()->setVisible(true);
        staged_[std::size_t(s)] = false;
    }
}

} // namespace viewer
