#pragma once
// The thread a worker's file jobs run in (log saves, the run file load): a job thread of the
// worker's own, so that a save never runs in the window's thread.
#include "jobThread.h"

namespace workbook {

using SaveQueue = platform::JobThread;

} // namespace workbook
