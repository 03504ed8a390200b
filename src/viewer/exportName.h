#pragma once
// The file name the viewer's exports (picture, CSV) write to. GUI thread.
#include <QString>

namespace viewer {

// `path` with `suffix` (".png", ".csv") added unless it already ends in it, in any case.
QString withSuffix(const QString& path, const QString& suffix);

} // namespace viewer
