#pragma once
// The requests that the GUI thread hands to the source-meter worker (Qt-free, so that its
// tests run under ThreadSanitizer).
//
// Start test and End test must never merge: a Start test that follows an End test at once,
// before the worker's running step has looked at the flag, must still end the old test and
// start a new one. Each Start test therefore opens a new request generation; the worker takes
// a request as a ticket, and its test counts as requested only while the flag is set for that
// very generation. Connect requests work the same way, so a Connect during an open phase is
// not lost when that phase clears its own request.
#include "testPlan.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace sourcemeter {

class SmRequestState {
public:
    struct TestTicket {
        std::uint64_t generation = 0;
        int testcaseMode = 0;
        // A plan to run instead of a built-in case (testcaseMode is then -1), with its name.
        std::shared_ptr<const TestPlan> plan;
        std::string planName;
    };
    struct OpenTicket {
        std::uint64_t generation = 0;
        std::string comName;
    };

    // GUI thread.
    // Clears a set startTestFlag; true if it was set (a test was requested or running).
    bool endTest();
    // Sets startTestFlag for a new request generation running test case `mode`.
    void startTest(int mode);
    // The same for a plan: the plan and its name are handed over with the request, whole.
    void startPlan(std::shared_ptr<const TestPlan> plan, std::string name);
    // Records a Connect to the port named `name` (COMn).
    void requestOpen(const std::string& name);

    // Worker thread.
    // The request that Start test left, once per generation; none when nothing is requested.
    std::optional<TestTicket> takeTest();
    // True while the ticket's test is still requested (not ended, not replaced).
    bool isCurrent(const TestTicket& ticket) const;
    // The end of the ticket's test phase: clears startTestFlag unless a newer request holds
    // it. Returns whether the ticket's test was still requested.
    bool finishTest(const TestTicket& ticket);
    std::optional<OpenTicket> takeOpen();
    // The end of an open phase: clears portOpenFlag unless a newer Connect came meanwhile.
    void finishOpen(const OpenTicket& ticket);

    // Any thread. The port of the last Connect; none before the first.
    std::optional<std::string> comName() const;

    // 0/1 flags and the test case number of the last Start test (-1 for a plan), for reading anywhere;
    // written only under the state's lock together with the generations.
    std::atomic<int> startTestFlag{0};
    std::atomic<int> portOpenFlag{0};
    std::atomic<int> testcaseMode{0};

private:
    mutable std::mutex mutex_;
    std::uint64_t testGeneration_ = 0;
    std::uint64_t takenTestGeneration_ = 0;
    std::uint64_t openGeneration_ = 0;
    std::uint64_t takenOpenGeneration_ = 0;
    std::optional<std::string> comName_;
    std::shared_ptr<const TestPlan> plan_; // of the latest request; none for a built-in case
    std::string planName_;
};

} // namespace sourcemeter
