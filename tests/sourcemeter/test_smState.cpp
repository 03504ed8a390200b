// The state the GUI thread shares with the source-meter worker, under real concurrency (run
// under ThreadSanitizer too): requests that never merge, the instrument lock that keeps an
// output-on from following End test's output-off, and the log lock.
#include "instrumentLink.h"
#include "smDataLog.h"
#include "smRequestState.h"
#include "visaError.h"
#include "workbook.h"

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace sourcemeter;

TEST(SmRequestState, EndThenStartNeverMerges) {
    SmRequestState requests;
    requests.startTest(2);
    const auto first = requests.takeTest();
    ASSERT_TRUE(first);
    EXPECT_TRUE(requests.isCurrent(*first));
    // End test and a new Start test before the running step looks again.
    EXPECT_TRUE(requests.endTest());
    requests.startTest(0);
    EXPECT_EQ(requests.startTestFlag, 1);
    EXPECT_FALSE(requests.isCurrent(*first));  // the old test must stop...
    EXPECT_FALSE(requests.finishTest(*first)); // ...its end must not clear the new request...
    EXPECT_EQ(requests.startTestFlag, 1);
    const auto second = requests.takeTest(); // ...which the worker then takes
    ASSERT_TRUE(second);
    EXPECT_EQ(second->testcaseMode, 0);
    EXPECT_FALSE(requests.takeTest()); // once
    EXPECT_TRUE(requests.finishTest(*second));
    EXPECT_EQ(requests.startTestFlag, 0);
    EXPECT_FALSE(requests.endTest());
}

TEST(SmRequestState, APlanComesWithItsRequestAndABuiltInCaseAfterItCarriesNone) {
    SmRequestState requests;
    const auto plan = std::make_shared<const TestPlan>(TestPlan{{RestStep{10}}});
    requests.startPlan(plan, "short");
    EXPECT_EQ(requests.testcaseMode, -1);
    const auto first = requests.takeTest();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->plan, plan);
    EXPECT_EQ(first->planName, "short");
    // A Start test of a built-in case right after: a new request, without the plan.
    requests.startTest(1);
    EXPECT_FALSE(requests.isCurrent(*first));
    const auto second = requests.takeTest();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->testcaseMode, 1);
    EXPECT_EQ(second->plan, nullptr);
    EXPECT_EQ(second->planName, "");
}

TEST(SmRequestState, AnEndedRequestIsNeverTaken) {
    SmRequestState requests;
    requests.startTest(1);
    EXPECT_TRUE(requests.endTest());
    EXPECT_FALSE(requests.takeTest());
}

TEST(SmRequestState, AConnectDuringAnOpenPhaseIsKept) {
    SmRequestState requests;
    requests.requestOpen("COM7");
    const auto open = requests.takeOpen();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->comName, "COM7");
    requests.requestOpen("COM12");
    requests.finishOpen(*open);
    EXPECT_EQ(requests.portOpenFlag, 1);
    const auto next = requests.takeOpen();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->comName, "COM12");
    requests.finishOpen(*next);
    EXPECT_EQ(requests.portOpenFlag, 0);
    EXPECT_FALSE(requests.takeOpen());
}

TEST(SmRequestState, TheLastStartIsAlwaysRunUnderRacingRequests) {
    SmRequestState requests;
    constexpr int rounds = 2000;
    std::atomic<int> lastRun{0};
    std::atomic<bool> stop{false};
    std::vector<int> ran; // worker thread until joined
    std::thread workerThread([&] {
        while (!stop) {
            if (auto t = requests.takeTest()) {
                ran.push_back(t->testcaseMode);
                lastRun = t->testcaseMode;
                while (requests.isCurrent(*t))
                    std::this_thread::yield();
                requests.finishTest(*t);
            }
            std::this_thread::yield();
        }
    });
    for (int k = 1; k <= rounds; ++k) {
        requests.endTest();
        requests.startTest(k);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (lastRun != rounds && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(lastRun, rounds) << "the last Start test was dropped";
    EXPECT_TRUE(requests.endTest());
    stop = true;
    workerThread.join();
    ASSERT_FALSE(ran.empty());
    for (std::size_t k = 1; k < ran.size(); ++k)
        ASSERT_LT(ran[k - 1], ran[k]); // in order, none run twice
    EXPECT_EQ(requests.startTestFlag, 0);
}

namespace {
// An instrument that checks, as each command reaches it, that no "ON k" comes after "OFF k".
// It keeps one mark per test rather than every line: under load the worker may write its
// output-on millions of times while the test thread waits for a time slice.
class OrderCheckingInstrument : public visa::Instrument {
public:
    OrderCheckingInstrument(std::vector<char>* off, int* onAfterOff) : off_(off), onAfterOff_(onAfterOff) {}
    void setTimeout(int) override {}
    void write(const std::string& m) override {
        const std::size_t space = m.find(' ');
        const int k = space == std::string::npos ? 0 : std::atoi(m.c_str() + space + 1);
        if (m.rfind("OFF ", 0) == 0)
            (*off_)[std::size_t(k)] = 1;
        else if (m.rfind("ON ", 0) == 0 && (*off_)[std::size_t(k)] && *onAfterOff_ == 0)
            *onAfterOff_ = k;
    }
    std::string query(const std::string&) override { return "0\n"; }

private:
    std::vector<char>* off_;
    int* onAfterOff_;
};
} // namespace

TEST(InstrumentLink, AnOutputOnNeverFollowsEndTestsOutputOff) {
    SmRequestState requests;
    InstrumentLink link;
    constexpr int rounds = 300;
    std::vector<char> off(rounds + 1, 0); // written under the instrument lock
    int onAfterOff = 0;                   // the first test whose output-on came after its off
    link.replace([&] { return std::make_unique<OrderCheckingInstrument>(&off, &onAfterOff); });
    std::atomic<int> taken{0};
    std::thread workerThread([&] {
        for (int k = 1; k <= rounds; ++k) {
            std::optional<SmRequestState::TestTicket> t;
            while (!(t = requests.takeTest()))
                std::this_thread::yield();
            ++taken;
            const std::string on = "ON " + std::to_string(t->testcaseMode);
            while (link.writeIf([&] { return requests.isCurrent(*t); }, on))
                link.query("print(smua.measure.i())");
            requests.finishTest(*t);
        }
    });
    for (int k = 1; k <= rounds; ++k) {
        requests.startTest(k);
        while (taken < k)
            std::this_thread::yield();
        for (int spin = 0; spin < 50; ++spin)
            std::this_thread::yield();
        ASSERT_TRUE(requests.endTest());
        link.write("OFF " + std::to_string(k));
    }
    workerThread.join();
    EXPECT_EQ(onAfterOff, 0) << "an output-on of test " << onAfterOff << " after its End test";
}

TEST(InstrumentLink, NoConnectionIsAnErrorAndAFailedSwitchOffIsQuiet) {
    InstrumentLink link;
    EXPECT_THROW(link.write("x"), visa::VisaError);
    EXPECT_THROW(link.query("x"), visa::VisaError);
    EXPECT_NO_THROW(link.tryWrite("smua.source.output = smua.OUTPUT_OFF", 200, 500));
    EXPECT_THROW(
        link.replace([]() -> std::unique_ptr<visa::Instrument> { throw visa::VisaError("busy"); }),
        visa::VisaError);
    EXPECT_FALSE(link.connected());
}

TEST(SmDataLog, RowsAndSavesFromTwoThreadsLoseNothing) {
    QTemporaryDir dir;
    SmDataLog log(dir.path().toStdString());
    constexpr int total = 20000;
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        for (int k = 0; k < total; ++k)
            log.addRow(3700.0 + k, -1.0, 1);
        done = true;
    });
    std::vector<std::string> saved;
    while (!done) {
        const SmDataLog::SaveResult r = log.excelSave();
        ASSERT_NE(r.kind, SmDataLog::SaveResult::Kind::Failed) << r.error;
        if (r.kind == SmDataLog::SaveResult::Kind::Saved)
            saved.push_back(r.path);
    }
    sampler.join();
    const SmDataLog::SaveResult last = log.excelSave();
    if (last.kind == SmDataLog::SaveResult::Kind::Saved)
        saved.push_back(last.path);
    // Every row is in exactly one file, each file's time stamps run 0, 1, 2, ... and no file
    // replaced another (they share one minute's name).
    EXPECT_EQ(QDir(dir.path()).entryList({"*.xlsx"}, QDir::Files).size(), int(saved.size()));
    std::vector<bool> seen(total, false);
    for (const std::string& path : saved) {
        const workbook::SheetData sheet = workbook::readSheet(path, "Sheet");
        for (int row = 2; row <= sheet.lastRow(); ++row) {
            ASSERT_EQ(sheet.cell(row, 1).asNumber(), row - 2);
            const int k = int(sheet.cell(row, 2).asNumber() - 3700.0);
            ASSERT_FALSE(seen[k]);
            seen[k] = true;
        }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), total);
}
