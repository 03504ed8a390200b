#pragma once
// Test kit of the source-meter tests: a simulated clock, the simulated instrument in process
// (the simulator's core on that clock), a resource manager that hands it out, a recording
// fake link for exact command sequences, and a recorder of the worker's notifications.
#include "clock.h"
#include "instrument.h"
#include "resourceManager.h"
#include "smCommands.h"
#include "smuSimulator.h"

#include "smEvent.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace smtest {

// A clock whose time moves only when told. Free-running, a sleep jumps to its deadline at once;
// held, a sleep waits until the test advances the time past the deadline (or releases it).
class SimClock : public common::Clock {
public:
    explicit SimClock(double start_s = 1000.0) : time_(start_s) {}
    double now() override;
    bool sleepUntil(double deadline) override;
    void interrupt() override;

    // Any thread.
    void advance(double seconds);
    void hold();
    void release();
    // Waits until a thread sleeps on the held clock; false after `timeout`.
    bool waitForSleeper(std::chrono::milliseconds timeout);
    int sleepCount();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    double time_;
    bool held_ = false;
    bool interrupted_ = false;
    int sleeping_ = 0;
    int sleeps_ = 0;
};

// One exchange as the instrument saw it.
struct Exchange {
    enum class Kind { Write, Query };
    Kind kind;
    std::string text;
    double time_s;
};

// The simulated source-measure unit with its cell, shared by every connection a test opens.
class SimBench {
public:
    explicit SimBench(std::shared_ptr<SimClock> clock, double stateOfCharge_pct = 50.0);

    std::shared_ptr<SimClock> clock;
    // Simulated seconds that each write or query takes.
    double exchangeLatency_s = 0.002;

    // Thread-safe views and controls.
    smusim::ChannelState channel();
    std::vector<Exchange> exchanges();
    std::vector<std::string> unknownCommands();
    void injectFault(smusim::Fault fault, int fromQuery);
    int queryCount();
    // Every time-out a connection was given, in order.
    std::vector<int> timeouts();
    void noteTimeout(int timeout_ms);
    double stateOfCharge();

    // Used by the instrument: one command line, its response.
    smusim::Response handle(const std::string& line, Exchange::Kind kind);

private:
    std::mutex mutex_;
    smusim::SmuSimulator smu_;
    std::vector<Exchange> exchanges_;
    std::vector<int> timeouts_;
};

class SimulatedInstrument : public visa::Instrument {
public:
    explicit SimulatedInstrument(std::shared_ptr<SimBench> bench) : bench_(std::move(bench)) {}
    void setTimeout(int timeout_ms) override {
        timeout_ms_ = timeout_ms;
        bench_->noteTimeout(timeout_ms);
    }
    void write(const std::string& message) override;
    std::string query(const std::string& message) override;
    int timeout_ms() const { return timeout_ms_; }

private:
    std::shared_ptr<SimBench> bench_;
    int timeout_ms_ = visa::defaultTimeout_ms;
    bool hungUp_ = false;
};

// Hands out simulated instruments and records what was asked of it.
class SimResourceManager : public visa::ResourceManager {
public:
    struct Record {
        std::mutex mutex;
        int created = 0;
        std::vector<std::string> resources;
        bool failOpen = false;
    };
    SimResourceManager(std::shared_ptr<SimBench> bench, std::shared_ptr<Record> record)
        : bench_(std::move(bench)), record_(std::move(record)) {}
    std::unique_ptr<visa::Instrument> openResource(const std::string& resource) override;

private:
    std::shared_ptr<SimBench> bench_;
    std::shared_ptr<Record> record_;
};

// A fake link that records every exchange and answers queries from a script.
class RecordingLink : public sourcemeter::SmLink {
public:
    // reply(query, index of this query among all queries) -> reply text.
    using Script = std::function<std::string(const std::string&, int)>;
    RecordingLink(common::Clock& clock, Script script)
        : clock_(clock), script_(std::move(script)) {}

    void write(const std::string& command) override;
    std::string query(const std::string& command) override;
    bool writeWhileRunning(const std::string& command) override;

    // Forgets the exchanges; the script's query count starts again.
    void reset();

    bool running = true;
    std::vector<Exchange> exchanges;
    // Only the command texts, writes and queries alike.
    std::vector<std::string> texts() const;

private:
    common::Clock& clock_;
    Script script_;
    int queries_ = 0;
};

// A script that answers current and voltage queries from functions of the sample index.
RecordingLink::Script replies(std::function<double(int)> current_A, std::function<double(int)> voltage_V);

// Records the worker's notifications in the order the window would see them. Lives in the
// test's thread; notifications from the worker arrive queued, those raised in the test's
// thread at once, as in the program.
class SignalLog : public QObject {
    Q_OBJECT
public:
    struct Event {
        enum class Kind { Log, Done, Data, Port };
        Kind kind;
        QString text;
        QVariantList data;
    };
    template <class Worker>
    explicit SignalLog(Worker* worker) {
        connect(worker, &Worker::signalComLog, this, [this](const QString& t) { add({Event::Kind::Log, t, {}}); });
        connect(worker, &Worker::signalTestDone, this, [this](int) { add({Event::Kind::Done, {}, {}}); });
        connect(worker, &Worker::signalComData, this,
                [this](const QVariantList& d) { add({Event::Kind::Data, {}, d}); });
        connect(worker, &Worker::signalComPort, this, [this](const QString& t) { add({Event::Kind::Port, t, {}}); });
    }
    // Every notification except the samples, which are only counted (a test case has
    // hundreds of thousands).
    std::vector<Event> events;
    int samples = 0;
    QVariantList lastSample;
    QStringList logs() const;
    int doneCount() const;
    bool hasLog(const QString& text) const { return logs().contains(text); }
    // A compact trace of the non-sample events: "log:<text>", "done", "clear".
    QStringList trace() const;

private:
    void add(Event e);
};

// Records the worker's typed events in order, beside the texts SignalLog records.
class SmEventLog : public QObject {
public:
    template <class Worker>
    explicit SmEventLog(Worker* worker) {
        connect(worker, &Worker::signalEvent, this,
                [this](const sourcemeter::SmEvent& e) { events.push_back(e); });
    }
    std::vector<sourcemeter::SmEvent> events;
    // The kinds in order, step starts left out.
    std::vector<sourcemeter::SmEvent::Kind> kinds() const {
        std::vector<sourcemeter::SmEvent::Kind> out;
        for (const sourcemeter::SmEvent& e : events)
            if (e.kind != sourcemeter::SmEvent::Kind::StepStarted)
                out.push_back(e.kind);
        return out;
    }
    // The last event of `kind`; nullptr when there is none.
    const sourcemeter::SmEvent* last(sourcemeter::SmEvent::Kind kind) const {
        for (auto e = events.rbegin(); e != events.rend(); ++e)
            if (e->kind == kind)
                return &*e;
        return nullptr;
    }
};

} // namespace smtest
