#include "linePieces.h"

#include "measuredValue.h"

#include <algorithm>

#include <QtCharts/QLineSeries>

using namespace QtCharts;

namespace viewer {

LinePieces::LinePieces(std::function<QLineSeries*()> newLine) : newLine_(std::move(newLine)) {
    lines_.push_back(newLine_());
    shown_.emplace_back();
    pending_.push_back(false);
}

void LinePieces::stage(const std::vector<PlotPoint>& given, const PlotGaps& gaps, double shift_x) {
    // Values that are no readings are left out, and the line broken where they were.
    std::vector<PlotPoint> points;
    std::vector<std::size_t> unread;
    points.reserve(given.size());
    bool dropped = false;
    for (const PlotPoint& p : given) {
        if (!isMeasured(p.y)) {
            dropped = true;
            continue;
        }
        if (dropped && !points.empty())
            unread.push_back(points.size());
        dropped = false;
        points.push_back(p);
    }
    std::vector<std::size_t> starts = gaps.breaks(points, maxBreaks);
    const std::size_t room = maxBreaks - std::min(maxBreaks, starts.size());
    starts.insert(starts.end(), unread.begin(), unread.begin() + long(std::min(room, unread.size())));
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    starts.insert(starts.begin(), 0);
    starts.push_back(points.size());
    used_ = starts.size() - 1;
    while (lines_.size() < used_) {
        lines_.push_back(newLine_());
        shown_.emplace_back();
        pending_.push_back(false);
    }
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        QVector<QPointF> q;
        if (k < used_) {
            q.reserve(int(starts[k + 1] - starts[k]));
            for (std::size_t i = starts[k]; i < starts[k + 1]; ++i)
                q.append(QPointF(points[i].x + shift_x, points[i].y));
        }
        if (q == shown_[k] && !pending_[k])
            continue;
        // Emptied now, so that an axis moved before apply() has nothing of it to lay out.
        if (!shown_[k].isEmpty())
            lines_[k]->clear();
        shown_[k] = std::move(q);
        pending_[k] = !shown_[k].isEmpty();
    }
}

void LinePieces::apply() {
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        if (pending_[k]) {
            lines_[k]->replace(shown_[k]);
            pending_[k] = false;
        }
        if (k > 0)
            lines_[k]->setVisible(k < used_);
    }
}

void LinePieces::draw(const std::vector<PlotPoint>& points, const PlotGaps& gaps, double shift_x) {
    stage(points, gaps, shift_x);
    apply();
}

void LinePieces::clear() {
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        if (!shown_[k].isEmpty() || pending_[k])
            lines_[k]->clear();
        shown_[k].clear();
        pending_[k] = false;
        if (k > 0)
            lines_[k]->setVisible(false);
    }
    used_ = 0;
}

} // namespace viewer
