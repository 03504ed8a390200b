#include "smTestKit.h"

#include "visaError.h"

#include <cstdio>

using namespace sourcemeter;

namespace smtest {

double SimClock::now() {
    std::lock_guard<std::mutex> lock(mutex_);
    return time_;
}

bool SimClock::sleepUntil(double deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++sleeps_;
    if (!held_) {
        if (!interrupted_ && deadline > time_)
            time_ = deadline;
        return !interrupted_;
    }
    ++sleeping_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return interrupted_ || !held_ || time_ >= deadline; });
    --sleeping_;
    if (!interrupted_ && deadline > time_)
        time_ = deadline;
    return !interrupted_;
}

void SimClock::interrupt() {
    std::lock_guard<std::mutex> lock(mutex_);
    interrupted_ = true;
    cv_.notify_all();
}

void SimClock::advance(double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    time_ += seconds;
    cv_.notify_all();
}

void SimClock::hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
}

void SimClock::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    cv_.notify_all();
}

bool SimClock::waitForSleeper(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return sleeping_ > 0; });
}

int SimClock::sleepCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleeps_;
}

SimBench::SimBench(std::shared_ptr<SimClock> c, double stateOfCharge_pct)
    : clock(std::move(c)), smu_({}, stateOfCharge_pct, clock->now()) {}

smusim::ChannelState SimBench::channel() {
    std::lock_guard<std::mutex> lock(mutex_);
    return smu_.state();
}

std::vector<Exchange> SimBench::exchanges() {
    std::lock_guard<std::mutex> lock(mutex_);
    return exchanges_;
}

std::vector<std::string> SimBench::unknownCommands() {
    std::lock_guard<std::mutex> lock(mutex_);
    return smu_.unknownCommands();
}

void SimBench::injectFault(smusim::Fault fault, int fromQuery) {
    std::lock_guard<std::mutex> lock(mutex_);
    smu_.injectFault(fault, fromQuery);
}

int SimBench::queryCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return smu_.queryCount();
}

std::vector<int> SimBench::timeouts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeouts_;
}

void SimBench::noteTimeout(int timeout_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    timeouts_.push_back(timeout_ms);
}

double SimBench::stateOfCharge() {
    std::lock_guard<std::mutex> lock(mutex_);
    return smu_.cell().stateOfCharge_pct();
}

smusim::Response SimBench::handle(const std::string& line, Exchange::Kind kind) {
    clock->advance(exchangeLatency_s);
    const double now = clock->now();
    std::lock_guard<std::mutex> lock(mutex_);
    exchanges_.push_back({kind, line, now});
    return smu_.handle(line, now);
}

void SimulatedInstrument::write(const std::string& message) {
    if (hungUp_)
        throw visa::VisaError("simulated instrument: the connection was lost");
    if (bench_->handle(message, Exchange::Kind::Write).kind == smusim::Response::Kind::HangUp) {
        hungUp_ = true;
        throw visa::VisaError("simulated instrument: the connection was lost");
    }
}

std::string SimulatedInstrument::query(const std::string& message) {
    if (hungUp_)
        throw visa::VisaError("simulated instrument: the connection was lost");
    const smusim::Response r = bench_->handle(message, Exchange::Kind::Query);
    switch (r.kind) {
    case smusim::Response::Kind::Reply:
        return r.text + "\n";
    case smusim::Response::Kind::HangUp:
        hungUp_ = true;
        throw visa::VisaError("simulated instrument: the connection was lost");
    case smusim::Response::Kind::Silent:
    case smusim::Response::Kind::Nothing:
        break;
    }
    bench_->clock->advance(timeout_ms_ / 1000.0);
    throw visa::VisaError("simulated instrument: no reply within " + std::to_string(timeout_ms_) + " ms");
}

std::unique_ptr<visa::Instrument> SimResourceManager::openResource(const std::string& resource) {
    std::lock_guard<std::mutex> lock(record_->mutex);
    ++record_->created;
    record_->resources.push_back(resource);
    if (record_->failOpen)
        throw visa::VisaError("simulated: the resource cannot be opened");
    return std::make_unique<SimulatedInstrument>(bench_);
}

void RecordingLink::write(const std::string& command) {
    exchanges.push_back({Exchange::Kind::Write, command, clock_.now()});
}

std::string RecordingLink::query(const std::string& command) {
    exchanges.push_back({Exchange::Kind::Query, command, clock_.now()});
    return script_(command, queries_++);
}

bool RecordingLink::writeWhileRunning(const std::string& command) {
    if (!running)
        return false;
    write(command);
    return true;
}

void RecordingLink::reset() {
    exchanges.clear();
    queries_ = 0;
}

std::vector<std::string> RecordingLink::texts() const {
    std::vector<std::string> out;
    for (const Exchange& e : exchanges)
        out.push_back(e.text);
    return out;
}

RecordingLink::Script replies(std::function<double(int)> current_A, std::function<double(int)> voltage_V) {
    // Each sample queries the current, then the voltage.
    return [=](const std::string& query, int index) -> std::string {
        char buf[40];
        const int sample = index / 2;
        std::snprintf(buf, sizeof buf, "%.8e\n", query == smcmd::measureI ? current_A(sample) : voltage_V(sample));
        return buf;
    };
}

void SignalLog::add(Event e) {
    if (e.kind == Event::Kind::Data && !e.data.isEmpty()) {
        ++samples;
        lastSample = e.data;
        return;
    }
    events.push_back(std::move(e));
}

QStringList SignalLog::logs() const {
    QStringList out;
    for (const Event& e : events)
        if (e.kind == Event::Kind::Log)
            out << e.text;
    return out;
}

int SignalLog::doneCount() const {
    int n = 0;
    for (const Event& e : events)
        n += e.kind == Event::Kind::Done;
    return n;
}

QStringList SignalLog::trace() const {
    QStringList out;
    for (const Event& e : events) {
        if (e.kind == Event::Kind::Log)
            out << "log:" + e.text;
        else if (e.kind == Event::Kind::Done)
            out << "done";
        else if (e.kind == Event::Kind::Data && e.data.isEmpty())
            out << "clear";
    }
    return out;
}

} // namespace smtest
