#pragma once
// Follows the running test's SmData journal for the progress line: the step the worker
// announced last (its number and words), the latest sample and the test's end line. The
// journal is the record the worker keeps anyway (synced every 500 ms), so the progress needs
// no hook into the worker. Reads only the bytes added since the last poll. Main thread.
#include "journalParser.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace runner {

class StepFollower {
public:
    // `before`: the folder's names before the test, so only the test's own journal is taken.
    StepFollower(std::string folder, std::set<std::string> before);
    ~StepFollower();
    StepFollower(const StepFollower&) = delete;
    StepFollower& operator=(const StepFollower&) = delete;

    // Finds the journal (once it has a name) and takes what was added to it.
    void poll();

    int step() const { return step_; }
    const std::string& description() const { return description_; }
    int stepsSeen() const { return stepsSeen_; }
    // The journal's end line: "finished", "ended" or "failed"; empty before it.
    const std::string& end() const { return end_; }
    // The boot-clock times (ms) of the first and the latest step's start; -1 before them.
    std::int64_t firstStepBoot_ms() const { return firstBoot_ms_; }
    std::int64_t stepBoot_ms() const { return stepBoot_ms_; }
    std::optional<journal::SmRow> lastRow() const { return lastRow_; }
    const std::string& journalPath() const { return path_; }
    // Everything read from the journal so far.
    const journal::JournalParser::Contents& contents() const { return parser_.contents(); }
    // Why the journal could not be followed, empty while it can.
    const std::string& problem() const { return problem_; }

private:
    std::string folder_;
    std::set<std::string> before_;
    std::string path_;
    int fd_ = -1;
    journal::JournalParser parser_{journal::Tolerance::LineByLine};
    int step_ = 0;
    int stepsSeen_ = 0;
    std::int64_t firstBoot_ms_ = -1, stepBoot_ms_ = -1;
    std::string description_;
    std::string end_;
    std::optional<journal::SmRow> lastRow_;
    std::string problem_;
};

} // namespace runner
