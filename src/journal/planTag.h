#pragma once
// How a plan's steps show in an SmData journal. A plan runs as test case 0
// (sourcemeter::planTestCase); each of its P lines carries the plan's name after the step's
// words as a plan-file comment ("rest 600 s, output off # plan custom"), so every P line,
// copied, still reads back as a plan line, and a reader of any one line knows the plan.
// Pure string work, any thread.
#include <string>

namespace journal {

// `description` with the plan's name appended; unchanged when the name is empty. Line breaks
// and other control characters in the name become '?' (a journal line holds no LF).
std::string withPlanName(const std::string& description, const std::string& planName);

struct PlanTagged {
    std::string words;    // the step's words
    std::string planName; // empty when the description names no plan
};
// Takes a description written by withPlanName apart; any other description is all words.
PlanTagged splitPlanName(const std::string& description);

} // namespace journal
