#include "recoveryRunner.h"

#include "journalRecovery.h"

#include <cstdio>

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
    const auto reports = journal::recoverJournals(folder_, [this] { return stopping_.load(); });
    for (const journal::RecoveryReport& r : reports) {
        const std::string text = r.text();
        if (text.empty())
            continue;
        std::fprintf(stderr, "varnholt: %s\n", text.c_str());
        emit recovered(r.kind == journal::Kind::SmData, QString::fromStdString(text));
    }
    emit finishedAll();
}

} // namespace app
