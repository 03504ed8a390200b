// Placing files: first free name, never through a link or into a folder, nothing left on
// failure, all or none for a batch.
#include "filePlacement.h"
#include "restrictedFolder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using common::FileBatch;
using common::PlacementError;
using common::placeNewFile;
using testsupport::folderEntries;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::function<void(const std::string&)> writing(const std::string& text) {
    return [text](const std::string& temp) { writeAll(temp, text); };
}

struct Folder {
    QTemporaryDir dir;
    std::string path = dir.path().toStdString();
    std::string file(const std::string& name) const { return path + "/" + name; }
};

} // namespace

// What holds the wanted name, and what must survive untouched.
TEST(FilePlacement, TakenNamesAreSkippedAndLeftAlone) {
    struct Case {
        const char* name;
        std::function<void(const Folder&)> plant;
        std::vector<std::string> expectedEntries;
        const char* placedName;
    };
    const Case cases[] = {
        {"free", [](const Folder&) {}, {"log.txt"}, "log.txt"},
        {"a file", [](const Folder& f) { writeAll(f.file("log.txt"), "old"); },
         {"log-2.txt", "log.txt"}, "log-2.txt"},
        {"a symlink to a file outside",
         [](const Folder& f) {
             writeAll(f.file("outside"), "outside");
             ASSERT_EQ(::symlink(f.file("outside").c_str(), f.file("log.txt").c_str()), 0);
         },
         {"log-2.txt", "log.txt", "outside"}, "log-2.txt"},
        {"a dangling symlink",
         [](const Folder& f) {
             ASSERT_EQ(::symlink(f.file("nowhere").c_str(), f.file("log.txt").c_str()), 0);
         },
         {"log-2.txt", "log.txt"}, "log-2.txt"},
        {"a directory", [](const Folder& f) { ASSERT_EQ(::mkdir(f.file("log.txt").c_str(), 0777), 0); },
         {"log-2.txt", "log.txt"}, "log-2.txt"},
        {"a file and its -2",
         [](const Folder& f) {
             writeAll(f.file("log.txt"), "old");
             writeAll(f.file("log-2.txt"), "old 2");
         },
         {"log-2.txt", "log-3.txt", "log.txt"}, "log-3.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        c.plant(f);
        const std::string placed = placeNewFile(f.file("log"), ".txt", writing("new"));
        EXPECT_EQ(folderEntries(f.path), c.expectedEntries);
        EXPECT_EQ(readAll(placed), "new");
        EXPECT_EQ(placed, f.file(c.placedName));
        struct stat st {};
        ASSERT_EQ(::lstat(placed.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        if (std::string(c.name) == "a symlink to a file outside") {
            EXPECT_EQ(readAll(f.file("outside")), "outside");
        }
    }
}

// A name the user gave is taken exactly or refused; whatever holds it stays as it was.
TEST(FilePlacement, AGivenNameIsPlacedOnlyWhenFree) {
    Folder f;
    EXPECT_EQ(common::placeFileAt(f.file("plot.png"), writing("new")), f.file("plot.png"));
    EXPECT_EQ(readAll(f.file("plot.png")), "new");
    writeAll(f.file("outside"), "outside");
    ASSERT_EQ(::symlink(f.file("outside").c_str(), f.file("link.png").c_str()), 0);
    ASSERT_EQ(::mkdir(f.file("folder.png").c_str(), 0777), 0);
    for (const char* taken : {"plot.png", "link.png", "folder.png"}) {
        SCOPED_TRACE(taken);
        try {
            common::placeFileAt(f.file(taken), writing("newer"));
            ADD_FAILURE() << "placed over " << taken;
        } catch (const PlacementError& e) {
            EXPECT_NE(std::string(e.what()).find("exists; not replaced"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(readAll(f.file("plot.png")), "new");
    EXPECT_EQ(readAll(f.file("outside")), "outside");
    EXPECT_EQ(folderEntries(f.path),
              (std::vector<std::string>{"folder.png", "link.png", "outside", "plot.png"}));
}

TEST(FilePlacement, APlacedFileGetsThePermissionsOfTheUmask) {
    Folder f;
    const mode_t previous = ::umask(027);
    const std::string placed = placeNewFile(f.file("m"), ".xlsx", writing("x"));
    ::umask(previous);
    struct stat st {};
    ASSERT_EQ(::stat(placed.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(FilePlacement, FailuresThrowTheirCauseAndLeaveNothing) {
    struct Case {
        const char* name;
        std::function<std::string(const Folder&)> stem;
        common::FileWrite write;
        const char* cause;
    };
    const Case cases[] = {
        {"missing folder", [](const Folder& f) { return f.file("missing/log"); }, writing("x"),
         "No such file or directory"},
        {"writer fails", [](const Folder& f) { return f.file("log"); },
         [](const std::string& temp) {
             writeAll(temp, "half");
             throw std::runtime_error("the writer gave up");
         },
         "the writer gave up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        try {
            placeNewFile(c.stem(f), ".txt", c.write);
            ADD_FAILURE() << "placed";
        } catch (const PlacementError& e) {
            EXPECT_NE(std::string(e.what()).find(c.cause), std::string::npos) << e.what();
        }
        EXPECT_TRUE(folderEntries(f.path).empty());
    }
}

// The writer fills a file that has no name in the folder until it is complete, through the
// descriptor or through the path it is handed; neither reaches anything else.
TEST(FilePlacement, TheTemporaryHasNoNameUntilItIsPlaced) {
    Folder f;
    const std::string placed = placeNewFile(f.file("log"), ".txt", [&](const common::TempFile& temp) {
        ASSERT_EQ(::write(temp.fd(), "by fd, ", 7), 7);
        std::ofstream(temp.path(), std::ios::binary | std::ios::app) << "by path";
        EXPECT_TRUE(folderEntries(f.path).empty());
    });
    EXPECT_EQ(readAll(placed), "by fd, by path");
    EXPECT_EQ(folderEntries(f.path), std::vector<std::string>{"log.txt"});
}

TEST(FilePlacement, AFullDiskFailsCleanly) {
    Folder f;
    testsupport::SmallDisk disk(f.path);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << disk.unavailable();
    try {
        placeNewFile(disk.path() + "/big", ".bin", writing(std::string(256 * 1024, 'x')));
        ADD_FAILURE() << "placed";
    } catch (const PlacementError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot write"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(folderEntries(disk.path()).empty());
}

TEST(FilePlacement, AFolderThatTakesNoFileFailsCleanly) {
    Folder f;
    testsupport::FrozenFolder frozen(f.path);
    if (!frozen.unavailable().empty())
        GTEST_SKIP() << frozen.unavailable();
    try {
        placeNewFile(frozen.path() + "/log", ".txt", writing("x"));
        ADD_FAILURE() << "placed";
    } catch (const PlacementError& e) {
        EXPECT_NE(std::string(e.what()).find("Operation not permitted"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(folderEntries(frozen.path()).empty());
}

TEST(FilePlacement, PlacementsAtOnceGetDistinctNames) {
    Folder f;
    constexpr int count = 8;
    std::vector<std::string> placed(count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            placed[std::size_t(i)] = placeNewFile(f.file("same"), ".txt", writing(std::to_string(i)));
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(folderEntries(f.path).size(), std::size_t(count));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(readAll(placed[std::size_t(i)]), std::to_string(i));
}

TEST(FileBatch, AllOrNone) {
    Folder f;
    {
        FileBatch batch;
        batch.add(f.file("a"), ".txt", writing("a"));
        batch.add(f.file("a"), ".xlsx", [](const std::string&) { throw std::runtime_error("no"); });
        EXPECT_THROW(batch.commit(), PlacementError);
        EXPECT_TRUE(folderEntries(f.path).empty());
    }
    // A directory under the second output's name is skipped like any taken name, and the
    // outputs of one batch share one number: both take -2, and a second batch of the same stems
    // (the same minute) both -3.
    ASSERT_EQ(::mkdir(f.file("b.xlsx").c_str(), 0777), 0);
    for (int round = 1; round <= 2; ++round) {
        FileBatch batch;
        batch.add(f.file("b"), ".txt", writing("text " + std::to_string(round)));
        batch.add(f.file("b"), ".xlsx", writing("book " + std::to_string(round)));
        const std::vector<std::string> placed = batch.commit();
        ASSERT_EQ(placed.size(), 2u);
        EXPECT_EQ(readAll(placed[0]), "text " + std::to_string(round));
        EXPECT_EQ(readAll(placed[1]), "book " + std::to_string(round));
    }
    EXPECT_EQ(folderEntries(f.path),
              (std::vector<std::string>{"b-2.txt", "b-2.xlsx", "b-3.txt", "b-3.xlsx", "b.xlsx"}));
}

TEST(FileBatch, ANamingFailureTakesBackTheFilesAlreadyNamed) {
    Folder f;
    ASSERT_EQ(::mkdir(f.file("sub").c_str(), 0777), 0);
    FileBatch batch;
    batch.add(f.file("first"), ".txt", writing("1"));
    // Written fine, then its folder goes before it is named.
    batch.add(f.file("sub/second"), ".txt", [&](const std::string& temp) {
        writeAll(temp, "2");
    });
    batch.add(f.file("third"), ".txt", [&](const std::string& temp) {
        writeAll(temp, "3");
        // The second temporary is in sub/: removing sub/ makes naming it fail.
        for (const std::string& name : folderEntries(f.file("sub")))
            ::unlink((f.file("sub/") + name).c_str());
        ::rmdir(f.file("sub").c_str());
    });
    EXPECT_THROW(batch.commit(), PlacementError);
    EXPECT_TRUE(folderEntries(f.path).empty());
}

// A named CI report: the new file takes the name in one step, whatever held it; a symlink
// there is replaced, not written through; a folder is not replaced.
TEST(FileReplacement, TheNewFileTakesTheNameWhole) {
    Folder f;
    writeAll(f.file("outside"), "outside");
    ASSERT_EQ(::symlink(f.file("outside").c_str(), f.file("link.xml").c_str()), 0);
    writeAll(f.file("old.xml"), "the earlier run's verdict");
    for (const char* name : {"new.xml", "old.xml", "link.xml"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(common::replaceFileAt(f.file(name), [&](const common::TempFile& temp) {
                      // Nothing under the wanted name changes while the new file is written.
                      if (std::string(name) == "old.xml") {
                          EXPECT_EQ(readAll(f.file(name)), "the earlier run's verdict");
                      }
                      writeAll(temp, "this run");
                  }),
                  f.file(name));
        struct stat st {};
        ASSERT_EQ(::lstat(f.file(name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(readAll(f.file(name)), "this run");
    }
    EXPECT_EQ(readAll(f.file("outside")), "outside");
    EXPECT_EQ(folderEntries(f.path), (std::vector<std::string>{"link.xml", "new.xml", "old.xml", "outside"}));

    ASSERT_EQ(::mkdir(f.file("folder.xml").c_str(), 0777), 0);
    EXPECT_THROW(common::replaceFileAt(f.file("folder.xml"), writing("x")), PlacementError);
    struct stat st {};
    ASSERT_EQ(::lstat(f.file("folder.xml").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// When the new file cannot be made, the old one does not stay to be read as this run's.
TEST(FileReplacement, AFailedReplacementLeavesNoEarlierFile) {
    Folder f;
    writeAll(f.file("run.xml"), "held");
    try {
        common::replaceFileAt(f.file("run.xml"), [](const std::string&) {
            throw std::runtime_error("the writer gave up");
        });
        ADD_FAILURE() << "placed";
    } catch (const PlacementError& e) {
        EXPECT_NE(std::string(e.what()).find("the writer gave up"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("was removed"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(folderEntries(f.path).empty());
}

// On a full disk the earlier file's room is what the new one needs: it is placed after all.
TEST(FileReplacement, AFullDiskTakesTheRoomOfTheEarlierFile) {
    Folder f;
    testsupport::SmallDisk disk(f.path);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << disk.unavailable();
    const std::string report = disk.path() + "/run.xml";
    writeAll(report, std::string(16 * 1024, 'o'));
    // Ballast until the disk takes nothing more.
    std::ofstream(disk.path() + "/ballast", std::ios::binary) << std::string(256 * 1024, 'b');
    ASSERT_THROW(common::placeNewFile(disk.path() + "/probe", ".txt", writing(std::string(8 * 1024, 'p'))),
                 PlacementError);
    common::replaceFileAt(report, writing(std::string(8 * 1024, 'n')));
    EXPECT_EQ(readAll(report), std::string(8 * 1024, 'n'));
}
