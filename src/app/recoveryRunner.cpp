#include "recoveryRunner.h"

#include "startRecovery.h"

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
    const std::vector<recovery::RecoveryReport> reports =
        recovery::recoverAtStart(folder_, [this] { return stopping_.load(); });
    std::vector<recovery::RecoveryReport> mcu;
    for (const recovery::RecoveryReport& r : reports) {
        const std::string text = r.text();
        if (text.empty())
            continue;
        if (r.outcome == recovery::RecoveryReport::Outcome::Recovered && !r.damage.any())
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
        emit recovered(false, QString::fromStdString(recovery::combinedText(mcu)));
    emit finishedAll();
}

} // namespace app
