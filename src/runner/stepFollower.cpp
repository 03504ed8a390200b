#include "stepFollower.h"

#include "planTag.h"
#include "runFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace runner {

StepFollower::StepFollower(std::string folder, std::set<std::string> before)
    : folder_(std::move(folder)), before_(std::move(before)) {}

StepFollower::~StepFollower() {
    if (fd_ >= 0)
        ::close(fd_);
}

void StepFollower::poll() {
    if (fd_ < 0) {
        const std::vector<std::string> journals = newFiles(folder_, before_, "-SmData", ".journal");
        if (journals.empty())
            return;
        path_ = journals.front();
        // Held open: the worker removes the name once the workbooks are placed, and the last
        // lines are still read after that.
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            path_.clear();
            return;
        }
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            problem_ = path_ + ": " + std::strerror(errno); // a read error is not the journal's end
            return;
        }
        if (n == 0)
            break;
        try {
            parser_.feed(std::string_view(buffer, std::size_t(n)));
        } catch (const journal::JournalError& e) {
            problem_ = path_ + ": " + e.cause();
            return;
        }
    }
    journal::JournalParser::Contents fresh = parser_.takeNew();
    for (const journal::StepStart& s : fresh.steps) {
        step_ = s.step;
        description_ = journal::splitPlanName(s.description).words;
        ++stepsSeen_;
        stepBoot_ms_ = s.boottime_ms;
        if (firstBoot_ms_ < 0)
            firstBoot_ms_ = s.boottime_ms;
    }
    if (!fresh.smRows.empty())
        lastRow_ = fresh.smRows.back();
    if (fresh.end)
        end_ = fresh.end->how;
}

} // namespace runner
