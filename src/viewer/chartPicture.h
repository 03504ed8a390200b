#pragma once
// The picture "Export PNG..." writes: captions (test case, files, time range) above the chart
// as shown and a legend of the shown series below it, so that the picture says what it is
// without the window around it. GUI thread only (QPainter on a QImage).
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <vector>

namespace viewer {

struct LegendEntry {
    QColor colour;
    QString name;
};

QImage composePicture(const QPixmap& chart, const QStringList& captions,
                      const std::vector<LegendEntry>& legend);

} // namespace viewer
