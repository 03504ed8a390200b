// The simulated bench's shared cell file: whole states across a writer and a reader that run
// at once (under ThreadSanitizer too), no state without a live publisher or of another layout,
// a restarted publisher followed, and the gauge's set error in the frame.
#include "benchCell.h"
#include "benchGauge.h"
#include "benchOptions.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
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

TEST(BenchOptions, ParseAndRefuse) {
    bench::BenchOptions o;
    std::string why;
    EXPECT_TRUE(bench::isBenchOption(bench::Simulator::Mcu, "--soc-gain"));
    EXPECT_FALSE(bench::isBenchOption(bench::Simulator::Smu, "--soc-gain"));
    EXPECT_TRUE(bench::setBenchOption("--soc-offset", "-2.5", &o, &why));
    EXPECT_TRUE(bench::setBenchOption("--soc-gain", "1.03", &o, &why));
    EXPECT_TRUE(o.enabled);
    EXPECT_EQ(o.error.offset_pp, -2.5);
    EXPECT_EQ(o.error.gain, 1.03);
    EXPECT_EQ(bench::cellPathOf(o, "/tmp/p"), "/tmp/p/bench-cell");
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"--soc-gain", "0"}, {"--soc-gain", "x"}, {"--soc-offset", "1e9"}, {"--soc-offset", "nan"},
             {"--bench-file", ""}}) {
        why.clear();
        EXPECT_FALSE(bench::setBenchOption(name, value, &o, &why)) << name << ' ' << value;
        EXPECT_FALSE(why.empty());
    }
}
