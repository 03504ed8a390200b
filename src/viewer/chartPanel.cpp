#include "chartPanel.h"

#include "chartView.h"
#include "decimation.h"
#include "filePlacement.h"

#include <QDateTime>
#include <QPixmap>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <limits>

using namespace QtCharts;

namespace viewer {
namespace {

const char* const axisTitles[] = {"Voltage (mV)", "Current (mA)", "SOC (%)"};
const QColor seriesColours[seriesCount] = {
    QColor(20, 60, 200), QColor(200, 30, 30),  QColor(90, 160, 240), QColor(240, 140, 40),
    QColor(20, 150, 60), QColor(150, 60, 180), QColor(120, 120, 20),
};

} // namespace

ChartPanel::ChartPanel(const Recording& recording, QWidget* parent)
    : QWidget(parent), recording_(recording), chart_(new QChart) {
    // The window's check boxes, in the series' colours, are the legend.
    chart_->legend()->hide();
    chart_->setAnimationOptions(QChart::NoAnimation);
    timeAxis_ = new QDateTimeAxis;
    timeAxis_->setTitleText("Time");
    timeAxis_->setTickCount(7);
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    for (std::size_t q = 0; q < valueAxes_.size(); ++q) {
        valueAxes_[q] = new QValueAxis;
        valueAxes_[q]->setTitleText(axisTitles[q]);
        valueAxes_[q]->setLabelFormat("%.0f");
        chart_->addAxis(valueAxes_[q], q == 0 ? Qt::AlignLeft : Qt::AlignRight);
    }
    for (int s = 0; s < seriesCount; ++s) {
        auto* line = new QLineSeries;
        line->setName(seriesInfos[std::size_t(s)].name);
        // A cosmetic one-pixel pen: wider pens go through the path stroker, which costs
        // several times more per point on every redraw.
        QPen pen(seriesColours[s]);
        pen.setWidth(1);
        pen.setCosmetic(true);
        if (seriesInfos[std::size_t(s)].source == Source::Mcu && s <= McuCurrent)
            pen.setStyle(Qt::DashLine);
        line->setPen(pen);
        chart_->addSeries(line);
        line->attachAxis(timeAxis_);
        line->attachAxis(valueAxes_[std::size_t(seriesInfos[std::size_t(s)].quantity)]);
        series_[std::size_t(s)] = line;
    }
    view_ = new ChartView(chart_, this);
    connect(view_, &ChartView::timeRangeWanted, this, &ChartPanel::showTimeRange);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

int ChartPanel::buckets() const {
    return std::max(100, int(chart_->plotArea().width()));
}

void ChartPanel::setFollowing(bool following) {
    if (following == following_)
        return;
    following_ = following;
    emit followingChanged(following);
}

void ChartPanel::fitAll() {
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

void ChartPanel::applyTimeAxis() {
    const double span = to_ms_ - from_ms_;
    // Seven ticks: seconds matter up to a few hours, the date from a day on.
    timeAxis_->setFormat(span > 86400e3      ? "dd.MM. HH:mm"
                         : span > 4 * 3600e3 ? "HH:mm"
                                             : "HH:mm:ss");
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(qint64(from_ms_)),
                        QDateTime::fromMSecsSinceEpoch(qint64(to_ms_ + 0.5)));
    view_->setTimeRange(from_ms_, to_ms_);
}

void ChartPanel::refresh() {
    if (following_) {
        double first, last;
        if (recording_.timeRange(&first, &last)) {
            // A record of one instant still gets a range to draw in.
            if (last - first < 1000)
                last = first + 1000;
            from_ms_ = first;
            to_ms_ = last;
        }
    }
    applyTimeAxis();
    const int n = buckets();
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::array<double, 3> lo{inf, inf, inf}, hi{-inf, -inf, -inf};
    for (int s = 0; s < seriesCount; ++s) {
        QLineSeries* line = series_[std::size_t(s)];
        const SeriesInfo& info = seriesInfos[std::size_t(s)];
        if (!line->isVisible())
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
        QVector<QPointF> q;
        q.reserve(int(points.size()));
        const auto axis = std::size_t(info.quantity);
        for (const PlotPoint& p : points) {
            q.append(QPointF(p.x, p.y));
            if (p.x >= from_ms_ && p.x <= to_ms_) {
                lo[axis] = std::min(lo[axis], p.y);
                hi[axis] = std::max(hi[axis], p.y);
            }
        }
        line->replace(q);
    }
    for (std::size_t a = 0; a < valueAxes_.size(); ++a) {
        if (lo[a] > hi[a])
            continue;
        const double pad = std::max(1.0, (hi[a] - lo[a]) * 0.05);
        valueAxes_[a]->setRange(lo[a] - pad, hi[a] + pad);
        // Round ticks (3600, 3800, ...) rather than fractions of the data's span.
        valueAxes_[a]->applyNiceNumbers();
    }
}

void ChartPanel::setSeriesVisible(int s, bool visible) {
    series_[std::size_t(s)]->setVisible(visible);
    if (!visible)
        series_[std::size_t(s)]->clear();
    refresh();
}

QColor ChartPanel::seriesColour(int s) const {
    return seriesColours[s];
}

bool ChartPanel::seriesVisible(int s) const {
    return series_[std::size_t(s)]->isVisible();
}

bool ChartPanel::exportPng(const QString& path, QString* why) const {
    const QPixmap picture = view_->grab();
    try {
        common::placeFileAt(path.toStdString(), [&picture](const std::string& temp) {
            if (!picture.save(QString::fromStdString(temp), "PNG"))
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
