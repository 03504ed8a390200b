#pragma once
// The entries of the viewer's list of tests: each test's start (local time) and state, the
// followed one last and marked so. Qt-free.
#include "journalFollower.h"
#include "testState.h"

#include <string>
#include <vector>

namespace viewer {

// `followed`: the followed test's status while it is shown (else only "followed" is said).
std::vector<std::string> testListEntries(const JournalFollower& follower, const TestStatus& followed);

} // namespace viewer
