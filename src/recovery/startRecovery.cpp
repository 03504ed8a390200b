#include "startRecovery.h"

#include "fallbackFolder.h"
#include "fileLock.h"

namespace recovery {

std::vector<RecoveryReport> recoverAtStart(const std::string& folder, const std::function<bool()>& stop) {
    std::vector<std::string> folders{folder};
    const std::string fallback = platform::existingFallbackFolder();
    if (!fallback.empty() && fallback != folder)
        folders.push_back(fallback);
    std::vector<RecoveryReport> reports;
    for (const std::string& f : folders) {
        if (stop && stop())
            break;
        platform::removeDeadTemporaries(f); // what a killed save or journal creation left
        // Workbooks that the log folder cannot take (a full disk) go to the fallback folder,
        // made for them when need be.
        const platform::Fallback toFallback{f == folder ? platform::fallbackFolder
                                                        : std::function<std::string(std::string*)>(),
                                            {}};
        for (RecoveryReport& r : recoverJournals(f, stop, 0, toFallback)) {
            if (f != folder)
                r.elsewhere = f;
            reports.push_back(std::move(r));
        }
    }
    return reports;
}

} // namespace recovery
