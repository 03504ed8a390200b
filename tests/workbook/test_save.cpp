// The writer writes the file it is given (placement hands it a temporary): it replaces what
// was there, never writes through a link or into a folder, and a failed or unfinished write
// leaves no file behind.
#include "workbook.h"
#include "zipFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using workbook::CellValue;
using workbook::readSheet;
using workbook::StreamWriter;
using workbook::Workbook;
using workbook::WorkbookError;

namespace {

Workbook oneCell(const std::string& text) {
    Workbook book;
    book.setText(1, 1, text);
    return book;
}

class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : previous_(umask(mask)) {}
    ~UmaskScope() { umask(previous_); }

private:
    mode_t previous_;
};

} // namespace

TEST(Save, ReplacesAnExistingFileAndLeavesNothingElse) {
    wbtest::TempDir dir;
    const std::string path = dir.file("2021-06-30-09-05-SmData.xlsx");
    oneCell("old").save(path);
    oneCell("new").save(path);
    EXPECT_EQ(readSheet(path, "Sheet").cell(1, 1), CellValue::text("new"));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"2021-06-30-09-05-SmData.xlsx"});
}

TEST(Save, ASavedFileGetsThePermissionsOfTheUmask) {
    wbtest::TempDir dir;
    for (const mode_t mask : {mode_t(022), mode_t(027)}) {
        const std::string path = dir.file("mode" + std::to_string(mask) + ".xlsx");
        {
            UmaskScope scope(mask);
            oneCell("x").save(path);
        }
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << (st.st_mode & 0777);
    }
}

TEST(Save, RelativePathsSaveInTheWorkingDirectory) {
    wbtest::TempDir dir;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    try {
        oneCell("here").save("relative.xlsx");
    } catch (...) {
        std::filesystem::current_path(previous);
        throw;
    }
    std::filesystem::current_path(previous);
    EXPECT_EQ(readSheet(dir.file("relative.xlsx"), "Sheet").cell(1, 1), CellValue::text("here"));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"relative.xlsx"});
}

// Tests run as root, for whom permissions forbid nothing, so failures come from the paths.
TEST(Save, FailedSavesThrowAndLeaveTheFolderAsItWas) {
    const struct {
        const char* name;
        std::function<std::string(const wbtest::TempDir&)> target;
    } cases[] = {
        {"folder does not exist",
         [](const wbtest::TempDir& d) { return d.file("missing/log.xlsx"); }},
        {"target is a folder",
         [](const wbtest::TempDir& d) {
             std::filesystem::create_directory(d.file("taken.xlsx"));
             wbtest::writeFile(d.file("taken.xlsx/inside.txt"), "keep me");
             return d.file("taken.xlsx");
         }},
        {"a path component is a file",
         [](const wbtest::TempDir& d) {
             wbtest::writeFile(d.file("plain.txt"), "keep me");
             return d.file("plain.txt/log.xlsx");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wbtest::TempDir dir;
        const std::string target = c.target(dir);
        const std::vector<std::string> before = dir.entries();
        try {
            oneCell("x").save(target);
            ADD_FAILURE() << "save succeeded";
        } catch (const WorkbookError& e) {
            EXPECT_NE(std::string(e.what()).find("'" + target + "'"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(dir.entries(), before);
    }
    wbtest::TempDir dir;
    std::filesystem::create_directory(dir.file("taken.xlsx"));
    wbtest::writeFile(dir.file("taken.xlsx/inside.txt"), "keep me");
    EXPECT_THROW(oneCell("x").save(dir.file("taken.xlsx")), WorkbookError);
    EXPECT_EQ(wbtest::readFile(dir.file("taken.xlsx/inside.txt")), "keep me");
}

TEST(Save, AFailedOrUnfinishedWriteLeavesNoFile) {
    wbtest::TempDir dir;
    const std::string path = dir.file("log.xlsx");
    Workbook book;
    for (int r = 1; r <= 100; ++r)
        book.setInteger(r, 1, r);
    book.setText(101, 1, "not UTF-8 \xff");
    EXPECT_THROW(book.save(path), WorkbookError);
    EXPECT_TRUE(dir.entries().empty());
    {
        StreamWriter writer(path);
        for (int r = 1; r <= 5000; ++r)
            writer.writeDouble(r, 1, r / 3.0);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"log.xlsx"});
    }
    EXPECT_TRUE(dir.entries().empty());
}

TEST(Save, NeverWritesThroughASymlink) {
    wbtest::TempDir dir;
    wbtest::writeFile(dir.file("outside.txt"), "keep me");
    ASSERT_EQ(::symlink(dir.file("outside.txt").c_str(), dir.file("link.xlsx").c_str()), 0);
    EXPECT_THROW(oneCell("x").save(dir.file("link.xlsx")), WorkbookError);
    EXPECT_EQ(wbtest::readFile(dir.file("outside.txt")), "keep me");
}

// The two workers save their logs from different threads, possibly at the same moment.
TEST(Save, ThreadsSaveAtTheSameTime) {
    wbtest::TempDir dir;
    const auto save = [&dir](const std::string& name, int offset) {
        StreamWriter w(dir.file(name));
        for (int r = 1; r <= 2000; ++r) {
            w.writeInteger(r, 1, r + offset);
            w.writeDouble(r, 2, (r + offset) / 10.0);
        }
        w.finish();
    };
    std::thread a(save, "a-McuData.xlsx", 0);
    std::thread b(save, "b-SmData.xlsx", 100000);
    a.join();
    b.join();
    const auto sheetA = readSheet(dir.file("a-McuData.xlsx"), "Sheet");
    const auto sheetB = readSheet(dir.file("b-SmData.xlsx"), "Sheet");
    for (int r = 1; r <= 2000; ++r) {
        ASSERT_EQ(sheetA.cell(r, 2).asNumber(), r / 10.0) << r;
        ASSERT_EQ(sheetB.cell(r, 1), CellValue::integer(r + 100000)) << r;
    }
}

// A writer given up half-way (a refused text, a failure while writing) leaves no descriptor
// open: the worksheet's row file is closed too. Found by the round-trip fuzz target, which
// ran out of descriptors.
TEST(Save, AnUnfinishedWriterLeavesNoDescriptorOpen) {
    const auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    wbtest::TempDir dir;
    const auto before = openDescriptors();
    for (int i = 0; i < 20; ++i) {
        StreamWriter abandoned(dir.file("abandoned.xlsx"));
        abandoned.writeInteger(1, 1, i);
        Workbook refused;
        refused.setText(1, 1, "\xff is no UTF-8");
        EXPECT_THROW(refused.save(dir.file("refused.xlsx")), WorkbookError);
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_TRUE(dir.entries().empty());
}
