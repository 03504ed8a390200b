// Which test the window follows, offscreen, in a folder where a test runs (the program's own
// journal writers, holding their locks): a day-old finished journal copied in, a W line added to
// it, and a second live test (a second instance) whose journal appears later but whose test
// began earlier. The followed test never changes; each of the others is an earlier test in the
// list, told by what it is (finished, running), and the live one can be shown and followed.
#include "journalText.h"
#include "journalWriter.h"
#include "rowTime.h"
#include "testState.h"
#include "viewerWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <array>
#include <filesystem>
#include <gtest/gtest.h>

using namespace viewer;

namespace {

constexpr std::int64_t wall0_ms = 1'798'148'700'000;
constexpr std::int64_t boot0_ms = 9'000'000;
const std::string boot = "3c1d2e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f";

std::string labelText(const ViewerWindow& w, const char* name) {
    auto* label = w.findChild<QLabel*>(name);
    return label ? label->text().toStdString() : std::string("(no label ") + name + ")";
}

common::RowTime at(std::int64_t t_ms) { return {wall0_ms + t_ms, boot0_ms + t_ms}; }

std::vector<std::string> items(const ViewerWindow& w) {
    std::vector<std::string> out;
    const auto* tests = w.findChild<QComboBox*>("comboTests");
    for (int i = 0; tests && i < tests->count(); ++i)
        out.push_back(tests->itemText(i).toStdString());
    return out;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST(TestChoice, TheRunningTestStaysFollowedBesideACopiedJournalAndASecondLiveTest) {
    QTemporaryDir dir, elsewhere;
    ASSERT_TRUE(dir.isValid() && elsewhere.isValid());
    const std::string folder = dir.path().toStdString();

    // A day-old test, finished, written in another folder on another boot.
    {
        journal::JournalWriter old;
        old.start(elsewhere.path().toStdString(), journal::Kind::SmData, "old-SmData", "another-boot");
        const common::RowTime dayAgo{wall0_ms - 86'400'000, 1'000};
        old.stepStart(dayAgo, 1, 1, "charge at 1000 mA");
        for (int t = 0; t < 3; ++t)
            old.smRow({dayAgo.wallClock_ms + t * 1000, dayAgo.boottime_ms + t * 1000}, 1, 1, t, 4000, 1000);
        old.testEnd({dayAgo.wallClock_ms + 3000, dayAgo.boottime_ms + 3000}, "finished");
        ASSERT_TRUE(old.flush());
        old.stop();
    }

    // The running test and its MCU link: a row a second, a frame every half second.
    journal::JournalWriter live, link;
    live.start(folder, journal::Kind::SmData, "live-SmData", boot);
    link.start(folder, journal::Kind::McuData, "live-McuData", boot);
    live.stepStart(at(0), 2, 1, "rest 600 s");
    int rows = 0, frames = 0;
    const auto runFor = [&](int seconds) {
        for (int k = 0; k < seconds; ++k, ++rows) {
            live.smRow(at(rows * 1000), 2, 1, rows, 3700, -1);
            for (int half = 0; half < 2; ++half, ++frames)
                link.mcuRow(at(frames * 500), std::array<std::int16_t, 32>{std::int16_t(frames)});
        }
        ASSERT_TRUE(live.flush());
        ASSERT_TRUE(link.flush());
    };
    runFor(5);

    ClockReading now{at(5000), boot};
    ViewerWindow window;
    window.setClock([&now] { return now; });
    window.resize(1280, 960);
    window.show();
    window.followFolder(dir.path());
    window.pollNow();
    ASSERT_EQ(items(window).size(), 1u);
    ASSERT_TRUE(endsWith(items(window)[0], ": running (followed)")) << items(window)[0];
    EXPECT_EQ(labelText(window, "labelSamples"), "5");
    EXPECT_EQ(labelText(window, "labelFrames"), "10");

    const auto expectFollowed = [&](std::size_t count, const char* when) {
        SCOPED_TRACE(when);
        const std::vector<std::string> list = items(window);
        ASSERT_EQ(list.size(), count);
        EXPECT_TRUE(endsWith(list.back(), ": running (followed)")) << list.back();
        EXPECT_EQ(window.findChild<QComboBox*>("comboTests")->currentIndex(), int(count - 1));
        EXPECT_EQ(labelText(window, "labelStep"), "1: rest 600 s");
        EXPECT_EQ(labelText(window, "labelSamples"), std::to_string(rows));
        EXPECT_EQ(labelText(window, "labelFrames"), std::to_string(frames));
        EXPECT_EQ(labelText(window, "labelState"), "running");
    };

    // The old journal copied in: newer on the disk than anything, yet an earlier test.
    const std::string copy = folder + "/old-SmData.journal";
    std::filesystem::copy_file(elsewhere.path().toStdString() + "/old-SmData.journal", copy);
    runFor(1);
    now.time = at(rows * 1000);
    window.pollNow();
    expectFollowed(2, "copied in");
    EXPECT_TRUE(endsWith(items(window)[0], ": finished")) << items(window)[0];

    // A W line appended to it changes nothing.
    viewer::test::append(copy, "W " + std::to_string(wall0_ms) + " 3 old-SmData.xlsx\n");
    runFor(1);
    now.time = at(rows * 1000);
    window.pollNow();
    expectFollowed(2, "appended to");

    // A second instance's test, begun 3 s before the followed one, its journal written now.
    journal::JournalWriter second;
    second.start(folder, journal::Kind::SmData, "second-SmData", boot);
    second.stepStart(at(-3000), 3, 1, "charge at 500 mA");
    for (int t = 0; t < 4; ++t)
        second.smRow(at(-3000 + t * 1000), 3, 1, t, 3900, 500);
    ASSERT_TRUE(second.flush());
    runFor(1);
    now.time = at(rows * 1000);
    window.pollNow();
    expectFollowed(3, "a second live test");
    EXPECT_TRUE(endsWith(items(window)[0], ": finished")) << items(window)[0];
    EXPECT_TRUE(endsWith(items(window)[1], ": running")) << items(window)[1];

    // The second test is shown and followed as it goes on; the followed one stays running.
    window.showTest(1);
    EXPECT_EQ(labelText(window, "labelStep"), "1: charge at 500 mA");
    EXPECT_EQ(labelText(window, "labelSamples"), "4");
    EXPECT_EQ(labelText(window, "labelState"), "running");
    second.smRow(at(1000), 3, 1, 4, 3901, 500);
    ASSERT_TRUE(second.flush());
    window.pollNow();
    EXPECT_EQ(labelText(window, "labelSamples"), "5");
    EXPECT_TRUE(endsWith(items(window)[2], ": running (followed)")) << items(window)[2];

    // The copied test holds none of the running link's frames: they fall outside its span.
    window.showTest(0);
    EXPECT_EQ(labelText(window, "labelSamples"), "3");
    EXPECT_EQ(labelText(window, "labelFrames"), "0");
    EXPECT_EQ(labelText(window, "labelState"), "finished");

    window.showTest(2);
    expectFollowed(3, "shown again");
}
