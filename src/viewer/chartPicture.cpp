#include "chartPicture.h"

#include <QFontMetrics>
#include <QPainter>

namespace viewer {

QImage composePicture(const QPixmap& chart, const QStringList& captions,
                      const std::vector<LegendEntry>& legend) {
    QFont font;
    font.setPointSize(10);
    const QFontMetrics metrics(font);
    const int line = metrics.height() + 4, margin = 8, swatch = 14;
    const int width = chart.width();
    // The legend's entries flow over as many rows as the width needs.
    int rows = legend.empty() ? 0 : 1, x = margin;
    for (const LegendEntry& e : legend) {
        const int w = swatch + 6 + metrics.horizontalAdvance(e.name) + 18;
        if (x + w > width - margin && x > margin) {
            ++rows;
            x = margin;
        }
        x += w;
    }
    const int top = margin + line * int(captions.size());
    QImage image(width, top + chart.height() + rows * line + margin, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    for (int k = 0; k < captions.size(); ++k)
        p.drawText(QPointF(margin, margin + k * line + metrics.ascent()), captions[k]);
    p.drawPixmap(0, top, chart);
    int y = top + chart.height();
    x = margin;
    for (const LegendEntry& e : legend) {
        const int w = swatch + 6 + metrics.horizontalAdvance(e.name) + 18;
        if (x + w > width - margin && x > margin) {
            y += line;
            x = margin;
        }
        p.fillRect(QRect(x, y + (line - swatch) / 2, swatch, swatch), e.colour);
        p.drawText(QPointF(x + swatch + 6, y + (line - metrics.height()) / 2 + metrics.ascent()),
                   e.name);
        x += w;
    }
    return image;
}

} // namespace viewer
