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
        for (RecoveryReport& r : recoverJournals(f, stop)) {
            if (f != folder)
                r.elsewhere = f;
            reports.push_back(std::move(r));
        }
    }
    return reports;
}

} // namespace recovery
