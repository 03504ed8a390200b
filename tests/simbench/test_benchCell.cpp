// The simulated bench's shared cell file: whole states across a writer and a reader that run
// at once (under ThreadSanitizer too), no state without a live publisher or of another layout,
// a restarted publisher followed, a file that others could change refused, and the gauge's
// set error in the frame.
#include "benchCell.h"
#include "benchGauge.h"
#include "benchOptions.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Every field derived from one number, so that a torn read shows as a mismatch.
bench::CellState stateOf(std::uint64_t n) {
    const double x = double(n);
    return {x, 2 * x, 3 * x, 4 * x, 5 * x};
}

struct BenchCell : ::testing::Test {
    QTemporaryDir dir;
    std::string path = dir.filePath("bench-cell").toStdString();
};

} // namespace

TEST_F(BenchCell, ReaderNeverSeesATornState) {
    bench::CellPublisher publisher(path);
    bench::CellReader reader(path);
    publisher.publish(stateOf(1));
    std::atomic<bool> readerDone{false};
    std::uint64_t published = 1;
    // The writer publishes for as long as the reader reads, so that the two overlap throughout.
    std::thread writer([&] {
        while (!readerDone.load(std::memory_order_relaxed))
            publisher.publish(stateOf(++published));
    });
    long whole = 0, torn = 0;
    double last = 0;
    for (long reads = 0; reads < 300000; ++reads) {
        const auto s = reader.read();
        if (!s)
            continue; // the writer kept changing it through every retry
        ++whole;
        if (s->current_mA != 2 * s->time_s || s->voltage_mV != 3 * s->time_s || s->soc_pct != 4 * s->time_s ||
            s->capacity_mAh != 5 * s->time_s)
            ++torn;
        EXPECT_GE(s->time_s, last) << "states come in order";
        last = s->time_s;
    }
    readerDone = true;
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(whole, 1000);
    EXPECT_GT(published, 1000u) << "the writer ran alongside";
    const auto final = reader.read();
    ASSERT_TRUE(final);
    EXPECT_EQ(final->time_s, double(published));
}

TEST_F(BenchCell, NoStateWithoutALivePublisherOfThisLayout) {
    bench::CellReader reader(path);
    EXPECT_FALSE(reader.read()) << "no file yet";
    {
        bench::CellPublisher publisher(path);
        publisher.publish(stateOf(7));
        ASSERT_TRUE(reader.read());
        EXPECT_EQ(reader.read()->soc_pct, 28.0);
    }
    EXPECT_FALSE(reader.read()) << "the publisher removed its file";

    // A restarted publisher makes a new file; the reader follows it.
    auto again = std::make_unique<bench::CellPublisher>(path);
    again->publish(stateOf(9));
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.read()->time_s, 9.0);

    // Another layout version in the file: not read.
    {
        const int fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        const std::uint32_t version = 2;
        ASSERT_EQ(::pwrite(fd, &version, sizeof version, 8), ssize_t(sizeof version));
        ::close(fd);
    }
    EXPECT_FALSE(reader.read());
}

TEST_F(BenchCell, ALivePublisherKeepsItsFile) {
    auto first = std::make_unique<bench::CellPublisher>(path);
    // The file as another live process (our parent) would have published it.
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const std::uint64_t other = std::uint64_t(::getppid());
    ASSERT_EQ(::pwrite(fd, &other, sizeof other, 64), ssize_t(sizeof other));
    ::close(fd);
    try {
        bench::CellPublisher second(path);
        FAIL() << "a second publisher took the file of a live one";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("live process"), std::string::npos) << e.what();
    }
    first.reset();
    ASSERT_FALSE(QFileInfo::exists(QString::fromStdString(path))) << "the first removed its own file";

    // A publisher killed before it could remove its file leaves it stale: the next takes over.
    {
        char stale[72] = "VHBENCH";
        const std::uint32_t header[2] = {1, 72};
        std::memcpy(stale + 8, header, sizeof header);
        const std::uint64_t ended = 0x7FFFFFF0; // above any pid the system hands out
        std::memcpy(stale + 64, &ended, sizeof ended);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_EQ(::write(fd, stale, sizeof stale), ssize_t(sizeof stale));
        ::close(fd);
    }
    EXPECT_FALSE(bench::CellReader(path).read()) << "no state from an ended publisher";
    bench::CellPublisher third(path);
    third.publish(stateOf(3));
    EXPECT_EQ(bench::CellReader(path).read()->time_s, 3.0);
}

TEST_F(BenchCell, AFileOthersCouldChangeIsNeitherPublishedNorRead) {
    struct Case {
        const char* name;
        // Spoils the live cell file `published` or plants beside it; returns the name to use.
        std::function<std::string(const std::string& published)> plant;
        const char* cause;
        bool publishedKept; // the live file itself is left alone
    };
    const std::string beside = dir.filePath("planted").toStdString();
    const Case cases[] = {
        {"owned by another user",
         [](const std::string& p) { return ::chown(p.c_str(), 4242, 4242) == 0 ? p : std::string(); },
         "belongs to uid 4242", false},
        {"writable by others", [](const std::string& p) { return ::chmod(p.c_str(), 0666) == 0 ? p : std::string(); },
         "(mode 0666)", false},
        {"a symbolic link to the live file",
         [&](const std::string& p) { return ::symlink(p.c_str(), beside.c_str()) == 0 ? beside : std::string(); },
         "symbolic link", true},
        // Opening a fifo would wait for a writer, were it not opened without blocking.
        {"a fifo", [&](const std::string&) { return ::mkfifo(beside.c_str(), 0600) == 0 ? beside : std::string(); },
         "not a regular file", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(beside.c_str());
        bench::CellPublisher live(path);
        live.publish(stateOf(5));
        ASSERT_TRUE(bench::CellReader(path).read());
        const std::string name = c.plant(path);
        if (name.empty()) {
            // Giving a file to another user needs root (as the tests run here).
            if (::geteuid() == 0)
                ADD_FAILURE() << "cannot make the case";
            continue;
        }
        bench::CellReader reader(name);
        EXPECT_FALSE(reader.read());
        EXPECT_NE(reader.refusal().find(c.cause), std::string::npos) << reader.refusal();
        try {
            bench::CellPublisher planted(name);
            ADD_FAILURE() << "published into the refused file";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.cause), std::string::npos) << e.what();
        }
        if (c.publishedKept) {
            const auto state = bench::CellReader(path).read();
            ASSERT_TRUE(state) << "the live file is untouched";
            EXPECT_EQ(state->time_s, 5.0);
        }
    }
}

TEST_F(BenchCell, TheGaugeReportsTheCellWithTheSetError) {
    bench::BenchGauge gauge(path, {2.5, 0.9});
    std::vector<std::int16_t> words(32, 0);
    words[16] = 30;  // AbsEmptySOC 3.0 %
    words[17] = 995; // AbsFullSOC 99.5 %
    EXPECT_FALSE(gauge.apply(words)) << "no bench cell yet";
    EXPECT_EQ(words[6], 0) << "words untouched";
    bench::CellPublisher publisher(path);
    publisher.publish({10.0, 1860.0, 3900.0, 50.0, 3100.0});
    ASSERT_TRUE(gauge.apply(words));
    EXPECT_EQ(words[1], 3900);
    EXPECT_EQ(words[2], 1860) << "positive charges, as the SMU reports it";
    EXPECT_EQ(words[6], 475);  // NomSOC 2.5 + 0.9 * 50 = 47.5 %
    EXPECT_EQ(words[7], 461);  // CusSOC (47.5 - 3) / 96.5 = 46.1 %
    EXPECT_EQ(words[8], 460);  // SmoothSOC, whole percents
    EXPECT_EQ(words[10], 3444); // NomFuCap 3100 / 0.9
    EXPECT_EQ(words[26], 1);    // BattState: charging
    publisher.publish({11.0, -930.0, 3000.0, -1.0, 3100.0});
    ASSERT_TRUE(gauge.apply(words));
    EXPECT_EQ(words[2], -930);
    EXPECT_EQ(words[6], 16) << "not clamped at 0 %: 2.5 - 0.9 = 1.6 %";
    EXPECT_EQ(words[24] & 1, 1) << "low-voltage warning";
}

TEST_F(BenchCell, AGaugeReadingDuringAnUpdateKeepsTheLastWholeState) {
    bench::BenchGauge gauge(path, {0.0, 1.0});
    std::vector<std::int16_t> words(32, 0);
    words[17] = 1000;
    bench::CellPublisher publisher(path);
    publisher.publish({10.0, -930.0, 3700.0, 40.0, 3100.0});
    ASSERT_TRUE(gauge.apply(words));
    ASSERT_EQ(words[6], 400);
    // The writer stopped half-way through an update: the sequence stays odd.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::uint64_t sequence = 0;
    ASSERT_EQ(::pread(fd, &sequence, sizeof sequence, 16), ssize_t(sizeof sequence));
    sequence |= 1;
    ASSERT_EQ(::pwrite(fd, &sequence, sizeof sequence, 16), ssize_t(sizeof sequence));
    ::close(fd);
    words[6] = 0;
    ASSERT_TRUE(gauge.apply(words)) << "the cell is still there";
    EXPECT_EQ(words[6], 400) << "the last whole state, not the simulator's own cell";
}

TEST(BenchOptions, ReadThroughTheCommandLine) {
    cli::CommandLine commandLine(QStringLiteral("sim"), QStringLiteral("test"), {QStringLiteral("sim")});
    bench::addBenchOptions(commandLine, bench::Simulator::Mcu);
    std::vector<std::string> args{"sim", "--soc-offset", "-2.5", "--soc-gain", "1.03"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    ASSERT_TRUE(commandLine.parse(int(argv.size()), argv.data()));
    const bench::BenchOptions o = bench::readBenchOptions(commandLine, bench::Simulator::Mcu);
    EXPECT_TRUE(o.enabled) << "an error option implies the bench";
    EXPECT_EQ(o.error.offset_pp, -2.5);
    EXPECT_EQ(o.error.gain, 1.03);
    EXPECT_EQ(bench::cellPathOf(o, "/tmp/p"), "/tmp/p/bench-cell");
}
