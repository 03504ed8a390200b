#include "journalWriter.h"
#include "planTag.h"
#include "runFiles.h"
#include "stepFollower.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace runner;

namespace {
struct Folder {
    std::string path;
    Folder() {
        char name[] = "/tmp/stepFollowerXXXXXX";
        path = ::mkdtemp(name);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    void touch(const std::string& name) const { std::ofstream(path + "/" + name) << "x"; }
};
} // namespace

TEST(StepFollower, TakesTheTestsOwnJournalAsItGrowsAndAfterItsRemoval) {
    Folder folder;
    // A leftover of an earlier run and a McuData journal are not the test's SmData journal.
    folder.touch("2024-01-01-00-00-SmData.journal");
    const std::set<std::string> before = folderNames(folder.path);
    StepFollower follower(folder.path, before);
    follower.poll(); // nothing new yet
    EXPECT_EQ(follower.step(), 0);
    EXPECT_TRUE(follower.journalPath().empty());

    journal::JournalWriter mcu;
    mcu.start(folder.path, journal::Kind::McuData, "2025-01-01-00-00-McuData");
    mcu.mcuRow({1000, 1000}, {});
    ASSERT_TRUE(mcu.flush());

    journal::JournalWriter sm;
    sm.start(folder.path, journal::Kind::SmData, "2025-01-01-00-00-SmData");
    sm.stepStart({1000, 5000}, 0, 1, journal::withPlanName("rest 600 s, output off", "cycles"));
    sm.smRow({1001, 5001}, 0, 1, 0, 4100.5, -1.0);
    ASSERT_TRUE(sm.flush());
    follower.poll();
    EXPECT_NE(follower.journalPath().find("-SmData"), std::string::npos) << follower.journalPath();
    EXPECT_EQ(follower.journalPath().find("2024-01-01"), std::string::npos);
    EXPECT_EQ(follower.step(), 1);
    EXPECT_EQ(follower.description(), "rest 600 s, output off"); // without the plan's name
    EXPECT_EQ(follower.firstStepBoot_ms(), 5000);
    ASSERT_TRUE(follower.lastRow());
    EXPECT_DOUBLE_EQ(follower.lastRow()->vcell_mV, 4100.5);

    sm.stepStart({2000, 6000}, 0, 2, "constant current -930 mA until below 2500 mV or above 4250 mV");
    sm.smRow({2001, 6001}, 0, 2, 1, 3900, -930);
    sm.testEnd({2002, 6002}, "finished");
    ASSERT_TRUE(sm.flush());
    // The worker removes the journal's name once its rows are placed: the lines still count.
    const std::string path = follower.journalPath();
    sm.placed({2003, 6003}, 2, "2025-01-01-00-00-SmData.xlsx");
    ::unlink(path.c_str());
    follower.poll();
    EXPECT_EQ(follower.step(), 2);
    EXPECT_EQ(follower.stepsSeen(), 2);
    EXPECT_EQ(follower.stepBoot_ms(), 6000);
    EXPECT_EQ(follower.end(), "finished");
    EXPECT_DOUBLE_EQ(follower.lastRow()->icell_mA, -930);
    EXPECT_EQ(follower.contents().smRows.size(), 2u);
    EXPECT_TRUE(follower.problem().empty());
}

TEST(RunFiles, NewLogsOnlyFirstParts) {
    Folder folder;
    folder.touch("old-SmData.xlsx");
    const std::set<std::string> before = folderNames(folder.path);
    for (const char* name : {"new-SmData.xlsx", "new-SmData-part2.xlsx", "new-McuData.xlsx", "new-McuData-2.xlsx",
                             "new-SmData.journal", "notes.txt"})
        folder.touch(name);
    const struct {
        const char* kind;
        const char* extension;
        std::vector<std::string> names;
    } cases[] = {
        {"-SmData", ".xlsx", {"new-SmData.xlsx"}},
        {"-McuData", ".xlsx", {"new-McuData-2.xlsx", "new-McuData.xlsx"}},
        {"-SmData", ".journal", {"new-SmData.journal"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> expected;
        for (const std::string& n : c.names)
            expected.push_back(folder.path + "/" + n);
        EXPECT_EQ(newFiles(folder.path, before, c.kind, c.extension), expected) << c.kind << c.extension;
    }
    EXPECT_EQ(inFolder("", "a.xlsx"), "a.xlsx");
    EXPECT_EQ(inFolder("out/", "a.xlsx"), "out/a.xlsx");
}
