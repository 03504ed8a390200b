#pragma once
// The exports of what the viewer shows: the picture (chart, captions, legend) as PNG and the
// shown series over the shown time as CSV (seriesCsv.h; a compared record's series with
// them), each to a new file placed by the one file placement (never over an existing one),
// ".png" or ".csv" added to a name without it.
// GUI thread only.
#include <QString>
#include <QStringList>

class QWidget;

namespace viewer {

class ChartPanel;
class Recording;

// The file dialog of an export, in the working directory; "" when cancelled. A taken name is
// refused by the placement, never replaced, so the dialog asks nothing about overwriting.
QString askSavePath(QWidget* parent, const QString& title, const QString& filter);

// What the exported picture says it shows: test case, logs, time range, and the record compared
// with it and how far that is moved.
QStringList pictureCaptions(const Recording& recording, const ChartPanel& chart);

// The path written, or "" with the cause in *why. `cursorLines`: the cursors' readout, as
// further captions (the cursor lines themselves are in the chart).
QString exportPicture(const ChartPanel& chart, const Recording& recording, const QString& path,
                      QString* why, const QStringList& cursorLines = {});
QString exportShownCsv(const ChartPanel& chart, const Recording& recording, const QString& path,
                       QString* why);

} // namespace viewer
