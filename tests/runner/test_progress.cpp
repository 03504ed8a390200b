#include "progress.h"
#include "runEnd.h"

#include <csignal>
#include <gtest/gtest.h>

using namespace runner;

TEST(Progress, Durations) {
    const struct {
        double s;
        const char* text;
    } cases[] = {{0, "0:00"}, {-3, "0:00"}, {59.9, "0:59"}, {61, "1:01"}, {3599, "59:59"},
                 {3600, "1:00:00"}, {97445, "27:04:05"}, {6 * 86400.0, "144:00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(durationText(c.s), c.text) << c.s;
}

TEST(Progress, LineHoldsEveryFigureAndFitsTheTerminal) {
    Progress p;
    p.step = 3;
    p.steps = 16;
    p.description = "rest 1200 s, output off";
    p.stepTime_s = 10;
    p.testTime_s = 3723;
    EXPECT_EQ(progressText(p), "step 3/16 rest 1200 s, output off | step 0:10 test 1:02:03");
    p.vcell_mV = 3987.25;
    p.icell_mA = -930;
    p.mcu = McuFigures{71.34, 70.9, 71};
    const std::string whole = progressText(p);
    EXPECT_EQ(whole, "step 3/16 rest 1200 s, output off | step 0:10 test 1:02:03 | 3987.2 mV -930.0 mA | "
                     "NomSOC 71.3 % CusSOC 70.9 % SmoothSOC 71 %");
    // A narrow terminal cuts the description first, and never writes past its width.
    const std::string cut = progressText(p, 110);
    EXPECT_EQ(cut.size(), 110u);
    EXPECT_NE(cut.find("~ | step 0:10"), std::string::npos) << cut;
    EXPECT_NE(cut.find("SmoothSOC 71 %"), std::string::npos) << cut;
    for (const int width : {1, 20, 60})
        EXPECT_LE(progressText(p, width).size(), std::size_t(width));
    p.steps = 0;
    EXPECT_EQ(progressText(p).rfind("step 3/? rest", 0), 0u);
}

TEST(Progress, PaceOnTerminalAndInLogs) {
    // Terminal: once a second, and at once for a new step. Plain: per step and per minute.
    ProgressPace terminal(true), plain(false);
    const struct {
        double t;
        int step;
        bool terminalDue, plainDue;
    } ticks[] = {{0, 1, true, true},   {0.5, 1, false, false}, {1.0, 1, true, false}, {1.2, 2, true, true},
                 {30, 2, true, false}, {61.1, 2, true, false}, {61.3, 2, false, true}, {62, 3, true, true}};
    for (const auto& k : ticks) {
        EXPECT_EQ(terminal.due(k.t, k.step), k.terminalDue) << k.t;
        EXPECT_EQ(plain.due(k.t, k.step), k.plainDue) << k.t;
    }
}

TEST(RunEnd, WhatCannotBeJudged) {
    const struct {
        EndFacts facts;
        const char* reason; // "" can be judged
    } cases[] = {
        {{true, true, 0, "", "", 5, 5, "", {}}, ""},
        {{true, true, 0, "", "", 5, 0, "", {}}, ""},
        {{true, false, SIGTERM, "", "", 2, 5, "", {}}, "ended by SIGTERM during step 2 of 5"},
        {{true, false, SIGTERM, "", "", 1, 1, "", {}}, "ended by SIGTERM during step 1 of 1"},
        {{true, false, SIGHUP, "", "", 0, 2, "", {}}, "ended by SIGHUP before step 1 of 2"},
        {{true, false, 0, "", "", 1, 2, "the SmData log could not be saved (No space left on device)",
          {{"SmData", 35, "/out/2027-01-04-16-38-SmData.journal"}, {"McuData", 0, ""}}},
         "the disk failed: the SmData log could not be saved (No space left on device); 35 SmData rows are kept "
         "in the journal /out/2027-01-04-16-38-SmData.journal"},
        {{true, false, SIGTERM, "", "", 1, 2, "full", {{"McuData", 1, ""}}},
         "the disk failed: full; 1 McuData row is lost: no journal holds them"},
        {{true, false, 0, "port gone", "", 2, 5, "", {}}, "source-measure unit failed: port gone"},
        {{true, false, SIGINT, "port gone", "", 2, 5, "", {}}, "source-measure unit failed"},
        {{true, true, 0, "", "lost", 5, 5, "", {}}, "MCU link failed: lost"},
        {{false, false, 0, "", "", 0, 5, "", {}}, "never started"},
        {{true, false, 0, "", "", 3, 5, "", {}}, "plan ended early, after step 3 of 5"},
        {{true, true, 0, "", "", 3, 5, "", {}}, "plan ended early"},
    };
    for (const auto& c : cases) {
        const std::string reason = notJudgedReason(c.facts);
        if (*c.reason == '\0')
            EXPECT_EQ(reason, "");
        else
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
    EXPECT_EQ(signalName(SIGHUP), "SIGHUP");
}
