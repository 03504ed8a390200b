// Plan files read from any source: a regular file up to the size limit, a pipe as it comes, and
// sources without an end (a device, a pipe that keeps writing), which are refused at the limit
// instead of being read to their end.
#include "planFile.h"

#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace plan;

namespace {

constexpr std::size_t limitBytes = 1 << 20;

std::string tooLarge(const std::string& path) {
    return "plan: " + path + " is larger than a plan can be (1 MiB)";
}

std::vector<std::string> errorsOf(const ParsedPlan& p) {
    std::vector<std::string> out;
    for (const PlanError& e : p.errors)
        out.push_back(errorText(e));
    return out;
}

// A plan of one step padded with a comment to `size` bytes.
std::string paddedPlan(std::size_t size) {
    std::string text = "rest 5 s\n#";
    text += std::string(size - text.size() - 1, 'x');
    return text + "\n";
}

} // namespace

TEST(PlanRead, AFileUpToTheLimitIsReadAndOneByteMoreIsRefused) {
    QTemporaryDir dir;
    for (const std::size_t size : {limitBytes, limitBytes + 1}) {
        const std::string path = dir.filePath("padded.plan").toStdString();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << paddedPlan(size);
        const ParsedPlan p = readPlanFile(path, defaultSafeWindow());
        if (size == limitBytes) {
            EXPECT_TRUE(p.errors.empty()) << errorsOf(p).at(0);
            EXPECT_EQ(p.plan.size(), 1u);
        } else {
            EXPECT_EQ(errorsOf(p), std::vector<std::string>{tooLarge(path)});
            EXPECT_TRUE(p.plan.empty());
        }
        EXPECT_EQ(p.name, "padded");
    }
}

TEST(PlanRead, ADeviceWithoutAnEndIsRefusedAtTheLimit) {
    const ParsedPlan p = readPlanFile("/dev/zero", defaultSafeWindow());
    EXPECT_EQ(errorsOf(p), std::vector<std::string>{tooLarge("/dev/zero")});
    EXPECT_TRUE(p.plan.empty());
}

// A shell writes into a named pipe: a short plan and its end, or rest steps without end (the
// writer dies of the closed pipe once the reader has stopped).
TEST(PlanRead, APipeIsReadAsItComesAndAnEndlessOneIsRefusedAtTheLimit) {
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("pipe.plan").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* writer;
        std::vector<std::string> errors;
        std::size_t steps;
    } cases[] = {
        {"printf 'rest 5 s\\nrest 6 s\\n' > \"$0\"", {}, 2},
        {"exec yes 'rest 1 s' > \"$0\"", {tooLarge(fifo)}, 0},
    };
    for (const auto& c : cases) {
        QProcess writer;
        writer.start("/bin/sh", {"-c", c.writer, QString::fromStdString(fifo)});
        ASSERT_TRUE(writer.waitForStarted()) << c.writer;
        // Opening the pipe waits for the writer to open its end.
        const ParsedPlan p = readPlanFile(fifo, defaultSafeWindow());
        EXPECT_EQ(errorsOf(p), c.errors) << c.writer;
        EXPECT_EQ(p.plan.size(), c.steps) << c.writer;
        EXPECT_EQ(p.name, "pipe");
        // Only a hang would reach the bound.
        EXPECT_TRUE(writer.waitForFinished(60000)) << c.writer;
    }
}
