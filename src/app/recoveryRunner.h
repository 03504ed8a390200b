#pragma once
// Runs the start-up recovery of leftover journals (journalRecovery.h) in a thread of its own,
// so a long journal never holds up the window, and reports each journal through a queued
// signal to the GUI thread: the SmData texts one by one for the SM status log, the McuData
// texts together in one text for the MCU status line (which shows one text at a time). The
// fallback folder (platform::existingFallbackFolder) is recovered after the log folder, its
// texts ending with where the workbooks are.
#include <QThread>
#include <atomic>
#include <string>

namespace app {

class RecoveryRunner : public QThread {
    Q_OBJECT
public:
    // `folder`: where the logs and their journals are ("" for the working directory).
    explicit RecoveryRunner(std::string folder, QObject* parent = nullptr);
    ~RecoveryRunner() override;

    // Asks the recovery to end after the journal under way, and waits for it.
    void stopAndWait();

signals:
    void recovered(bool smData, const QString& text);
    void finishedAll();

protected:
    void run() override;

private:
    const std::string folder_;
    std::atomic<bool> stopping_{false};
};

} // namespace app
