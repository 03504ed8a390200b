#pragma once
// A MCU link worker on a real pseudo-terminal: the worker sees one port, the terminal's far
// end, under a COM name; the test holds the master side (directly, or through the simulated
// MCU). Notifications are recorded as the window would see them.
#include "ptyPair.h"
#include "threadMcu.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

namespace mcutest {

class LinkRig {
public:
    // The file stamp of every log is `stamp` unless a test sets another source.
    explicit LinkRig(const std::string& stamp = "2021-06-30-09-05");
    ~LinkRig();

    // Waits (processing events) until the condition holds; false after the deadline.
    static bool waitFor(const std::function<bool()>& condition, int timeout_ms = 60000);

    // Connect as the panel does, and wait for the open result.
    bool connectLink();
    void send(const std::vector<std::uint8_t>& bytes);

    int count(const QString& logText) const { return int(logs.count(logText)); }
    int frameLists() const;         // non-empty data lists received
    QVariantList lastFrame() const; // the last non-empty one
    QStringList mcuFiles() const;   // files in the output folder, by name, once saves are done
    QString outPath(const QString& name) const { return out.filePath(name); }
    QString openText() const { return "Port " + comName + " open success!"; }
    mcu::LinkView linkStateView() const { return worker->linkState().view(); }

    testsupport::PtyPair pty;
    QString description; // the port's list text
    QString comName;     // COMn
    QTemporaryDir out;
    std::unique_ptr<Thread_McuComToolHandle> worker;

    std::vector<QVariantList> data; // every signalComData
    QStringList logs;               // every signalComLog
    QStringList ports;              // every signalComPort
    std::vector<mcu::McuEvent> events; // every signalEvent
    // The last event of `kind`; nullptr when none came.
    const mcu::McuEvent* lastEvent(mcu::McuEvent::Kind kind) const {
        for (auto e = events.rbegin(); e != events.rend(); ++e)
            if (e->kind == kind)
                return &*e;
        return nullptr;
    }
    // Data lists and status texts in one order of arrival: "data", "data:empty" or the text.
    QStringList arrivals;
};

} // namespace mcutest
