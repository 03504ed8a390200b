#include "journalWriter.h"
#include "runOptions.h"
#include "verdictStage.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>

using namespace runner;

namespace {
struct Folder {
    std::string path;
    Folder() {
        char name[] = "/tmp/verdictStageXXXXXX";
        path = ::mkdtemp(name);
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An SmData journal of a short discharge, as a test's worker leaves it.
std::string smJournal(const Folder& folder) {
    journal::JournalWriter sm;
    sm.start(folder.path, journal::Kind::SmData, "2025-01-01-00-00-SmData");
    sm.stepStart({1000, 5000}, 0, 1, "constant current -930 mA until below 2500 mV or above 4250 mV");
    for (int k = 0; k < 20; ++k)
        sm.smRow({1000 + 1000 * k, 5000 + 1000 * k}, 0, 1, k, 4000 - k, -930);
    sm.testEnd({21000, 25000}, "finished");
    EXPECT_TRUE(sm.flush());
    sm.stop();
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        if (entry.path().extension() == ".journal")
            return entry.path().string();
    ADD_FAILURE() << "no journal written";
    return {};
}
// An McuData journal beside it, of the same boot: frames of a discharge, never a full.
std::string mcuJournal(const Folder& folder) {
    journal::JournalWriter mcu;
    mcu.start(folder.path, journal::Kind::McuData, "2025-01-01-00-00-McuData");
    for (int k = 0; k < 20; ++k) {
        std::array<std::int16_t, 32> words{};
        words[0] = std::int16_t(k);
        words[1] = std::int16_t(4000 - k);
        words[2] = -930;
        mcu.mcuRow({1000 + 1000 * k, 5000 + 1000 * k}, words);
    }
    EXPECT_TRUE(mcu.flush());
    mcu.stop();
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        if (entry.path().filename().string().find("McuData") != std::string::npos)
            return entry.path().string();
    ADD_FAILURE() << "no journal written";
    return {};
}
} // namespace

// A refused report is not judged, and its text file gives the reason once.
TEST(VerdictStage, ARefusedReportSaysWhyOnce) {
    Folder folder;
    JudgeRequest request;
    request.smData = smJournal(folder);
    request.mcuData = mcuJournal(folder);
    request.suite = "varnholt-run test";
    const JudgeResult result = judgeRun(request);
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.verdict.notJudgedReason.rfind("report refused: ", 0), 0u) << result.verdict.notJudgedReason;
    const auto text = std::find_if(result.written.begin(), result.written.end(), [](const std::string& f) {
        return f.size() > 4 && f.compare(f.size() - 4, 4, ".txt") == 0;
    });
    ASSERT_NE(text, result.written.end()) << ::testing::PrintToString(result.written);
    const std::string content = readText(*text);
    EXPECT_EQ(content.rfind("Report refused: ", 0), 0u) << content;
    EXPECT_EQ(content.find("refused: report refused"), std::string::npos) << content;
    // A refusal draws nothing: no picture among the files.
    for (const std::string& f : result.written)
        EXPECT_EQ(f.find(".png"), std::string::npos) << f;
}

TEST(VerdictStage, WhatARunWithoutAReportComesTo) {
    Folder folder;
    const std::string sm = smJournal(folder);
    const verdict::Limit limit = verdict::parseLimit(verdict::LimitKind::MaxError, "NomSOC=3");
    const struct {
        std::string smData;
        bool limits;
        std::string runNotJudged;
        int status;
        const char* reason; // in the verdict's reason; "" none
    } cases[] = {
        {sm, false, "", 0, ""},
        {sm, true, "", 3, "no McuData log"},
        {sm, false, "the run was ended by SIGTERM after step 1 of 5", 3, "ended by SIGTERM"},
        {folder.path + "/missing-SmData.xlsx", true, "", 3, "missing-SmData.xlsx"},
    };
    int n = 0;
    for (const auto& c : cases) {
        JudgeRequest request;
        request.smData = c.smData;
        if (c.limits)
            request.limits = {limit};
        request.runNotJudged = c.runNotJudged;
        request.junitPath = folder.path + "/run" + std::to_string(n++) + ".xml";
        request.suite = "varnholt-run test";
        const JudgeResult result = judgeRun(request);
        EXPECT_EQ(result.exitStatus, c.status) << c.runNotJudged << c.limits;
        EXPECT_NE(result.verdict.notJudgedReason.find(c.reason), std::string::npos) << result.verdict.notJudgedReason;
        ASSERT_FALSE(result.written.empty());
        const std::string xml = readText(result.written.back());
        // A run that cannot be judged is one error in the JUnit report, with its reason.
        EXPECT_EQ(xml.find("<error") != std::string::npos, c.status == 3) << xml;
    }
}

TEST(VerdictStage, LimitsFromTheCommandLine) {
    const std::vector<verdict::Limit> limits = parseLimits({{LimitOption::Kind::MaxCapacityError, "4"},
                                                           {LimitOption::Kind::MaxCapacityError, "CusSOC=2.5"},
                                                           {LimitOption::Kind::MaxErrorAtEmpty, "all=1"}});
    ASSERT_EQ(limits.size(), 3u);
    EXPECT_FALSE(limits[0].figure); // a bare percentage holds for every figure
    EXPECT_DOUBLE_EQ(limits[0].limit, 4);
    EXPECT_EQ(limits[1].figure, report::SocFigure::Customized);
    EXPECT_EQ(limits[2].kind, verdict::LimitKind::MaxErrorAtEmpty);
    for (const LimitOption& bad : {LimitOption{LimitOption::Kind::MaxError, "4"},
                                   LimitOption{LimitOption::Kind::MaxErrorAtEmpty, "NomSOC=-1"},
                                   LimitOption{LimitOption::Kind::MaxCapacityError, "x"}}) {
        try {
            parseLimits({bad});
            ADD_FAILURE() << bad.text << " was taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()).rfind("--max-", 0), 0u) << e.what(); // names the option
        }
    }
}

// A CI workspace holds the files of an earlier run: this run's replace them, and an output
// this run cannot write leaves no earlier copy behind, makes the exit status 3 and is named in
// the summary and the JUnit report.
TEST(VerdictStage, CiOutputsNeverShowAnEarlierRun) {
    Folder folder;
    const std::string sm = smJournal(folder);
    const std::string junit = folder.path + "/run.junit.xml";
    const std::string bdf = folder.path + "/run.bdf.csv";
    const struct {
        const char* name;
        std::string smData;
        std::string bdfPath;
        int status;
        std::string notWritten; // in the summary and the JUnit report; "" none
    } cases[] = {
        {"both written", sm, bdf, 0, ""},
        {"BDF into a folder gone since the start", sm, folder.path + "/gone/run.bdf.csv", 3,
         "the Battery Data Format file " + folder.path + "/gone/run.bdf.csv: cannot create"},
        {"no SmData log for the BDF file", folder.path + "/missing-SmData.journal", bdf, 3,
         "the Battery Data Format file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(junit) << "<property name=\"verdict\" value=\"held\"/> of an earlier run";
        std::ofstream(bdf) << "an earlier run's samples";
        JudgeRequest request;
        request.smData = c.smData;
        request.junitPath = junit;
        request.bdfPath = c.bdfPath;
        request.suite = "varnholt-run test";
        const JudgeResult result = judgeRun(request);
        EXPECT_EQ(result.exitStatus, c.status);
        const std::string xml = readText(junit);
        EXPECT_EQ(xml.find("earlier run"), std::string::npos) << xml;
        EXPECT_EQ(readText(c.bdfPath).find("earlier run"), std::string::npos);
        const std::vector<std::string> lines = verdictLines(result.verdict);
        const bool summarised = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find("NOT WRITTEN") != std::string::npos && l.find(c.notWritten) != std::string::npos;
        });
        EXPECT_EQ(summarised, !c.notWritten.empty()) << ::testing::PrintToString(lines);
        EXPECT_EQ(xml.find("type=\"output not written\"") != std::string::npos, !c.notWritten.empty()) << xml;
        if (!c.notWritten.empty()) {
            EXPECT_NE(xml.find(c.notWritten), std::string::npos) << xml;
        }
    }
}
