#include "testList.h"

#include <cmath>

namespace viewer {

std::vector<std::string> testListEntries(const JournalFollower& follower,
                                         const TestStatus& followed) {
    const auto entry = [](double start_ms, const std::string& state) {
        return (std::isnan(start_ms) ? std::string("(no row yet)") : localTimeText(start_ms)) +
               ": " + state;
    };
    std::vector<std::string> items;
    for (const EarlierTest& e : follower.earlierTests())
        items.push_back(entry(e.start_ms, e.sm->end ? e.sm->end->how : "stopped without an end"));
    if (follower.path(Source::Sm).empty())
        return items;
    std::string state = "followed";
    if (follower.showingLive()) {
        switch (followed.state) {
        case TestState::Running:
            state = "running";
            break;
        case TestState::Ended:
            state = followed.how;
            break;
        case TestState::Stopped:
            state = "stopped without an end";
            break;
        case TestState::Silent:
            state = "no sample lately";
            break;
        case TestState::None:
        case TestState::FinishedLog:
            state = "-";
            break;
        }
    }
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
