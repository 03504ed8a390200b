#include "testList.h"

#include <cmath>

namespace viewer {

namespace {

// The list's word for a shown test's state.
std::string stateText(const TestStatus& status) {
    switch (status.state) {
    case TestState::Running:
        return "running";
    case TestState::Ended:
        return status.how;
    case TestState::Stopped:
        return "stopped without an end";
    case TestState::Silent:
        return "no sample lately";
    case TestState::None:
    case TestState::FinishedLog:
        break;
    }
    return "-";
}

} // namespace

std::vector<std::string> testListEntries(const JournalFollower& follower,
                                         const TestStatus& followed) {
    const auto entry = [](double start_ms, const std::string& state) {
        return (std::isnan(start_ms) ? std::string("(no row yet)") : localTimeText(start_ms)) +
               ": " + state;
    };
    // A test not shown is told by its end, else by whether its program still holds its journal.
    const auto unshown = [&follower](std::size_t index, const JournalContents* sm) -> std::string {
        if (sm && sm->end)
            return sm->end->how;
        return follower.holder(index) == JournalHolder::Program ? "running" : "stopped without an end";
    };
    std::vector<std::string> items;
    const auto& earlier = follower.earlierTests();
    for (std::size_t k = 0; k < earlier.size(); ++k) {
        const bool shown = !follower.showingLive() && follower.shownTest() == k;
        items.push_back(entry(earlier[k].start_ms, shown ? stateText(followed) : unshown(k, earlier[k].sm.get())));
    }
    if (follower.path(Source::Sm).empty())
        return items;
    const std::string state = follower.showingLive()
                                  ? stateText(followed)
                                  : unshown(earlier.size(), follower.contents(Source::Sm));
    items.push_back(entry(follower.liveStart_ms(), state) + " (followed)");
    return items;
}

std::string sourceText(const Recording& recording, const JournalFollower* follower) {
    std::string where;
    for (Source s : {Source::Sm, Source::Mcu}) {
        if (recording.origin(s).empty())
            continue;
        where += (where.empty() ? "" : "; ") + recording.origin(s);
        if (follower && follower->showingLive() && follower->removed(s))
            where += " (removed: its rows are in a workbook)";
    }
    if (follower)
        where =
            "folder " + follower->folder() + (where.empty() ? " (no journal yet)" : ": " + where);
    return where.empty() ? "-" : where;
}

} // namespace viewer
