#pragma once
// The texts about what the viewer follows: the entries of its list of tests (each test's start
// in local time and its state, the followed one last and marked so), and where the rows shown
// come from. Qt-free.
#include "journalFollower.h"
#include "testState.h"

#include <string>
#include <vector>

namespace viewer {

// `followed`: the status of the test shown; the others are told by their ends and locks.
std::vector<std::string> testListEntries(const JournalFollower& follower,
                                         const TestStatus& followed);

// "folder F: journal A; journal B", saying which journals are gone from the folder; the
// workbooks' origins when not following (follower null); "-" for nothing.
std::string sourceText(const Recording& recording, const JournalFollower* follower);

} // namespace viewer
