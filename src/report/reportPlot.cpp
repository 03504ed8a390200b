#include "reportPlot.h"

#include "axisTicks.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace report {

namespace {

const QColor figureColours[socFigureCount] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                                              QColor(0x2c, 0xa0, 0x2c)};

struct Panel {
    QRectF area;
    double t0, t1, y0, y1;
    QPointF at(double t, double y) const {
        return {area.left() + (t - t0) / (t1 - t0) * area.width(),
                area.bottom() - (y - y0) / (y1 - y0) * area.height()};
    }
};

// A series drawn as one vertical stroke per pixel column from its minimum to its maximum
// there (and a line between columns), so that a million rows cost a few thousand segments.
void drawSeries(QPainter& p, const Panel& panel, std::size_t count, const std::function<double(std::size_t)>& time,
                const std::function<double(std::size_t)>& value, const QColor& colour) {
    const int columns = std::max(1, int(panel.area.width()));
    std::vector<double> lo(std::size_t(columns), std::numeric_limits<double>::infinity());
    std::vector<double> hi(std::size_t(columns), -std::numeric_limits<double>::infinity());
    for (std::size_t k = 0; k < count; ++k) {
        const double t = time(k);
        const int c = int((t - panel.t0) / (panel.t1 - panel.t0) * (columns - 1));
        if (c < 0 || c >= columns)
            continue;
        const double v = value(k);
        lo[std::size_t(c)] = std::min(lo[std::size_t(c)], v);
        hi[std::size_t(c)] = std::max(hi[std::size_t(c)], v);
    }
    p.setPen(QPen(colour, 1.5));
    QPainterPath path;
    bool started = false;
    for (int c = 0; c < columns; ++c) {
        if (!(lo[std::size_t(c)] <= hi[std::size_t(c)]))
            continue;
        const double t = panel.t0 + (panel.t1 - panel.t0) * c / std::max(1, columns - 1);
        const QPointF a = panel.at(t, lo[std::size_t(c)]);
        const QPointF b = panel.at(t, hi[std::size_t(c)]);
        if (!started)
            path.moveTo(a);
        else
            path.lineTo(a);
        path.lineTo(b);
        started = true;
    }
    p.drawPath(path);
}

void drawAxes(QPainter& p, const Panel& panel, const QString& title, const QString& unit) {
    p.setPen(QPen(Qt::gray, 1));
    p.drawRect(panel.area);
    p.setPen(Qt::black);
    p.drawText(QPointF(panel.area.left(), panel.area.top() - 6), title);
    // Round values: 0, 20, ... 100 % rather than fifths of the panel's span; hours in halves,
    // wholes, ... of an hour.
    const Ticks values = niceTicks(panel.y0, panel.y1, 5);
    const int decimals = values.step >= 1 ? 0 : int(std::ceil(-std::log10(values.step) - 1e-9));
    for (int k = 0; k < values.count; ++k) {
        const double y = values.at(k);
        const QPointF at = panel.at(panel.t0, y);
        p.setPen(QPen(QColor(230, 230, 230), 1));
        p.drawLine(at, QPointF(panel.area.right(), at.y()));
        p.setPen(Qt::black);
        p.drawText(QRectF(0, at.y() - 8, panel.area.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(y, 'f', decimals) + unit);
    }
    const Ticks hours = niceTicks(panel.t0 / 3600.0, panel.t1 / 3600.0, 5);
    const int hourDecimals = hours.step >= 1 ? 0 : int(std::ceil(-std::log10(hours.step) - 1e-9));
    for (int k = 0; k < hours.count; ++k) {
        const QPointF bottom = panel.at(hours.at(k) * 3600.0, panel.y0);
        p.drawText(QRectF(bottom.x() - 40, panel.area.bottom() + 4, 80, 16), Qt::AlignHCenter,
                   QString::number(hours.at(k), 'f', hourDecimals) + " h");
    }
}

} // namespace

QImage plotReport(const Result& r, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double left = 80, right = 50, gap = 50, top = 40, bottom = 40;
    const double panelHeight = (height - top - bottom - gap) / 2;
    const std::vector<const Cycle*> cycles = r.reported();
    // The reported discharges side by side on the common axis.
    double t0 = std::numeric_limits<double>::infinity(), t1 = -t0;
    double errLo = 0, errHi = 0;
    for (const Cycle* c : cycles) {
        t0 = std::min(t0, c->fullTime_s);
        t1 = std::max(t1, c->emptyTime_s);
        for (const ErrorPoint& e : c->errors)
            for (double v : e.error_pp) {
                errLo = std::min(errLo, v);
                errHi = std::max(errHi, v);
            }
    }
    if (cycles.empty()) {
        t0 = 0;
        t1 = 1;
    }
    const double margin = std::max(1.0, (t1 - t0) * 0.02);
    t0 -= margin;
    t1 += margin;
    const double errSpan = std::max(1.0, std::max(-errLo, errHi));
    Panel soc{QRectF(left, top, width - left - right, panelHeight), t0, t1, -10, 110};
    Panel err{QRectF(left, top + panelHeight + gap, width - left - right, panelHeight), t0, t1,
              -errSpan * 1.1, errSpan * 1.1};

    drawAxes(p, soc, "SOC: reference (black) and the MCU's figures", " %");
    drawAxes(p, err, "Error: MCU figure - reference", " pp");
    for (const Cycle* c : cycles) {
        for (const Panel* panel : {&soc, &err}) {
            p.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
            for (double t : {c->fullTime_s, c->emptyTime_s})
                p.drawLine(panel->at(t, panel->y0), panel->at(t, panel->y1));
        }
        drawSeries(p, soc, c->referenceSoc_pct.size(), [&](std::size_t k) { return r.smTime_s[c->fullSample + k]; },
                   [&](std::size_t k) { return c->referenceSoc_pct[k]; }, Qt::black);
        for (int f = 0; f < socFigureCount; ++f) {
            const std::size_t i = std::size_t(f);
            drawSeries(p, soc, c->errors.size(), [&](std::size_t k) { return c->errors[k].time_s; },
                       [&](std::size_t k) { return c->errors[k].mcuSoc_pct[i]; }, figureColours[i]);
            drawSeries(p, err, c->errors.size(), [&](std::size_t k) { return c->errors[k].time_s; },
                       [&](std::size_t k) { return c->errors[k].error_pp[i]; }, figureColours[i]);
        }
    }
    for (int f = 0; f < socFigureCount; ++f) {
        p.setPen(figureColours[std::size_t(f)]);
        p.drawText(QPointF(width - right - 360 + f * 120, top - 6), socFigureName(SocFigure(f)));
    }
    return image;
}

} // namespace report
