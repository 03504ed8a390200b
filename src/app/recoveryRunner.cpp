#include "recoveryRunner.h"

#include "fallbackFolder.h"
#include "fileLock.h"
#include "journalRecovery.h"

#include "logging.h"

namespace app {

RecoveryRunner::RecoveryRunner(std::string folder, QObject* parent)
    : QThread(parent), folder_(std::move(folder)) {}

RecoveryRunner::~RecoveryRunner() {
    stopAndWait();
}

void RecoveryRunner::stopAndWait() {
    stopping_ = true;
    wait();
}

void RecoveryRunner::run() {
    std::vector<std::string> folders{folder_};
    const std::string fallback = platform::existingFallbackFolder();
    if (!fallback.empty() && fallback != folder_)
        folders.push_back(fallback);
    std::vector<journal::RecoveryReport> reports;
    for (const std::string& folder : folders) {
        if (stopping_)
            break;
        platform::removeDeadTemporaries(folder); // what a killed save or journal creation left
        for (journal::RecoveryReport& r :
             journal::recoverJournals(folder, [this] { return stopping_.load(); })) {
            if (folder != folder_)
                r.elsewhere = folder;
            reports.push_back(std::move(r));
        }
    }
    std::vector<journal::RecoveryReport> mcu;
    for (const journal::RecoveryReport& r : reports) {
        const std::string text = r.text();
        if (text.empty())
            continue;
        if (r.outcome == journal::RecoveryReport::Outcome::Recovered && !r.damage.any())
            qCInfo(common::lcJournal, "%s", text.c_str());
        else
            qCWarning(common::lcJournal, "%s", text.c_str());
        if (r.kind == journal::Kind::SmData)
            emit recovered(true, QString::fromStdString(text));
        else
            mcu.push_back(r);
    }
    // The MCU status line holds one text: every McuData journal is named in it.
    if (!mcu.empty())
        emit recovered(false, QString::fromStdString(journal::combinedText(mcu)));
    emit finishedAll();
}

} // namespace app
