// The one listing of a log's workbook files: which files a path's log holds, on real folders
// with parts present, a gap in the numbering, a folder or a symlink under a part's name, and
// how a path is taken apart.
#include "logParts.h"
#include "pathName.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using common::logFiles;

namespace {

struct ListCase {
    const char* name;
    std::vector<std::string> files;   // regular files made in the folder
    std::vector<std::string> folders; // folders made there
    std::vector<std::string> links;   // symlinks to the first made file
    std::string given;
    std::vector<std::string> listed;
};

} // namespace

TEST(LogParts, ListsTheFilesOfALogUntilTheFirstThatIsNoPart) {
    const ListCase cases[] = {
        {"first file alone", {"L.xlsx"}, {}, {}, "L.xlsx", {"L.xlsx"}},
        {"parts in order",
         {"L.xlsx", "L-part2.xlsx", "L-part3.xlsx"},
         {},
         {},
         "L.xlsx",
         {"L.xlsx", "L-part2.xlsx", "L-part3.xlsx"}},
        {"named by a part",
         {"L.xlsx", "L-part2.xlsx", "L-part3.xlsx"},
         {},
         {},
         "L-part3.xlsx",
         {"L.xlsx", "L-part2.xlsx", "L-part3.xlsx"}},
        {"a gap ends the list",
         {"L.xlsx", "L-part2.xlsx", "L-part4.xlsx"},
         {},
         {},
         "L.xlsx",
         {"L.xlsx", "L-part2.xlsx"}},
        {"a folder under a part's name",
         {"L.xlsx", "L-part3.xlsx"},
         {"L-part2.xlsx"},
         {},
         "L.xlsx",
         {"L.xlsx"}},
        {"a symlink under a part's name",
         {"L.xlsx", "L-part3.xlsx"},
         {},
         {"L-part2.xlsx"},
         "L.xlsx",
         {"L.xlsx"}},
        {"the first file missing is still listed",
         {"L-part2.xlsx"},
         {},
         {},
         "L-part2.xlsx",
         {"L.xlsx", "L-part2.xlsx"}},
        {"parts of a first file placed under -2",
         {"L.xlsx", "L-part2.xlsx", "L-2.xlsx", "L-2-part2.xlsx"},
         {},
         {},
         "L-2.xlsx",
         {"L-2.xlsx", "L-2-part2.xlsx"}},
        {"not a part: no number",
         {"L-part.xlsx", "L-part-part2.xlsx"},
         {},
         {},
         "L-part.xlsx",
         {"L-part.xlsx", "L-part-part2.xlsx"}},
        {"not a workbook name",
         {"L.journal", "L.journal-part2.xlsx"},
         {},
         {},
         "L.journal",
         {"L.journal"}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString() + "/";
        for (const std::string& f : c.files)
            std::ofstream(folder + f) << "x";
        for (const std::string& f : c.folders)
            ASSERT_EQ(::mkdir((folder + f).c_str(), 0700), 0);
        for (const std::string& f : c.links)
            ASSERT_EQ(::symlink((folder + c.files.front()).c_str(), (folder + f).c_str()), 0);
        std::vector<std::string> expected;
        for (const std::string& f : c.listed)
            expected.push_back(folder + f);
        EXPECT_EQ(logFiles(folder + c.given), expected);
    }
}

TEST(LogParts, APathIsTakenApartIntoItsLogAndPart) {
    struct Case {
        std::string path;
        std::string logStem;
        int part;
    };
    const Case cases[] = {
        {"a/X-McuData-part3.xlsx", "a/X-McuData", 3},
        {"X-McuData-2-part2.xlsx", "X-McuData-2", 2},
        {"X-McuData.xlsx", "X-McuData", 1},
        {"X-part1.xlsx", "X-part1", 1},   // the writers never number the first file
        {"X-part02.xlsx", "X-part02", 1}, // nor write a leading zero
        {"X-part2x.xlsx", "X-part2x", 1},
        {"-part2.xlsx", "-part2", 1},
        {"X-part2", "X-part2", 1}, // no extension: not a workbook part
    };
    for (const Case& c : cases) {
        const common::LogPart p = common::logPartOf(c.path);
        EXPECT_EQ(p.logStem, c.logStem) << c.path;
        EXPECT_EQ(p.part, c.part) << c.path;
        // Naming that part again gives the path back.
        const bool workbook =
            c.path.size() > 5 && c.path.compare(c.path.size() - 5, 5, ".xlsx") == 0;
        EXPECT_EQ(common::logPartStem(p.logStem, p.part) + (workbook ? ".xlsx" : ""), c.path);
    }
}

TEST(PathName, FolderAndFileName) {
    struct Case {
        std::string path, folder, base;
    };
    const Case cases[] = {
        {"a/b/c.xlsx", "a/b", "c.xlsx"},
        {"c.xlsx", ".", "c.xlsx"},
        {"/c.xlsx", "/", "c.xlsx"},
        {"a/", "a", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(common::folderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(common::baseName(c.path), c.base) << c.path;
    }
}
