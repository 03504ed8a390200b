// The virtual port folder on a shared machine: where it is, and that a folder another user
// could plant in is refused by the publisher (nothing published) and by the lister (no virtual
// port listed, the cause logged once), though a live port sits in it.
#include "portLister.h"
#include "publishedTerminal.h"

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Messages of the varnholt.serial category, caught while a Catch lives.
QStringList caught;
void keepSerialMessages(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (context.category && QLatin1String(context.category) == QLatin1String("varnholt.serial"))
        caught << message;
}
struct Catch {
    Catch() : previous(qInstallMessageHandler(keepSerialMessages)) { caught.clear(); }
    ~Catch() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool listsTerminal(serial::SystemPortLister& lister, const std::string& terminal) {
    for (const serial::PortRecord& r : lister.listPorts())
        if (r.systemLocation == terminal)
            return true;
    return false;
}

// Restores an environment variable when it goes.
struct EnvironmentVariable {
    explicit EnvironmentVariable(const char* name) : name_(name) {
        const char* v = std::getenv(name);
        if (v)
            saved_ = v;
        had_ = v != nullptr;
    }
    ~EnvironmentVariable() {
        if (had_)
            ::setenv(name_, saved_.c_str(), 1);
        else
            ::unsetenv(name_);
    }
    const char* name_;
    std::string saved_;
    bool had_ = false;
};

} // namespace

TEST(PortFolder, IsTheRuntimeFolderWhenSetElseOneOfTheUserInTmp) {
    EnvironmentVariable keep("XDG_RUNTIME_DIR");
    const std::string inTmp = "/tmp/varnholt-ports-" + std::to_string(::getuid());
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    EXPECT_EQ(platform::virtualPortFolder(), "/run/user/1234/varnholt-ports");
    ::setenv("XDG_RUNTIME_DIR", "relative/run", 1); // to be ignored
    EXPECT_EQ(platform::virtualPortFolder(), inTmp);
    ::setenv("XDG_RUNTIME_DIR", "", 1);
    EXPECT_EQ(platform::virtualPortFolder(), inTmp);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(platform::virtualPortFolder(), inTmp);
}

TEST(PortFolder, AMissingFolderIsMadePrivate) {
    QTemporaryDir root;
    const std::string folder = root.filePath("ports").toStdString();
    const mode_t before = ::umask(0); // the mode is the folder's own, not the umask's
    platform::PublishedTerminal port(folder, "MCU", false);
    ::umask(before);
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(platform::livePublishedLinks(folder).size(), 1u);
}

TEST(PortFolder, AFolderOthersCouldPlantInIsRefusedByPublisherAndLister) {
    struct Case {
        const char* name;
        // Makes the folder of a live port unsafe; returns false when it cannot here.
        std::function<bool(const std::string& folder, const std::string& real)> spoil;
        const char* cause;
    };
    const Case cases[] = {
        {"owned by another user",
         [](const std::string& f, const std::string&) {
             return ::chown(f.c_str(), 4242, 4242) == 0;
         },
         "belongs to uid 4242"},
        {"group-writable",
         [](const std::string& f, const std::string&) { return ::chmod(f.c_str(), 0770) == 0; },
         "group or others may write to it (mode 0770)"},
        {"world-writable, sticky",
         [](const std::string& f, const std::string&) { return ::chmod(f.c_str(), 01777) == 0; },
         "(mode 1777)"},
        {"a symbolic link to a private folder",
         [](const std::string& f, const std::string& real) {
             return ::rename(f.c_str(), real.c_str()) == 0 &&
                    ::symlink(real.c_str(), f.c_str()) == 0;
         },
         "symbolic link"},
        {"a regular file",
         [](const std::string& f, const std::string& real) {
             if (::rename(f.c_str(), real.c_str()) != 0)
                 return false;
             const int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
             return fd >= 0 && ::close(fd) == 0;
         },
         "not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root, dev;
        const std::string folder = root.filePath("ports").toStdString();
        const std::string real = root.filePath("real").toStdString();
        platform::PublishedTerminal live(folder, "Live", false);
        serial::SystemPortLister lister(folder, dev.path().toStdString());
        // The program's second worker, which lists the same folder.
        serial::SystemPortLister other(folder, dev.path().toStdString());
        ASSERT_TRUE(listsTerminal(lister, live.terminal())) << "listed while the folder is private";
        ASSERT_TRUE(listsTerminal(other, live.terminal()));

        if (!c.spoil(folder, real)) {
            // Giving a folder to another user needs root (as the tests run here).
            if (::geteuid() == 0)
                ADD_FAILURE() << "cannot make the case";
            else
                std::printf("%s: left out, needs root\n", c.name);
            continue;
        }
        Catch log;
        EXPECT_FALSE(listsTerminal(lister, live.terminal()));
        EXPECT_FALSE(listsTerminal(other, live.terminal()));
        EXPECT_FALSE(listsTerminal(lister, live.terminal()));
        ASSERT_EQ(caught.size(), 1) << "told once, not at every listing nor by each lister";
        EXPECT_TRUE(caught[0].contains(QString::fromStdString(folder))) << caught[0].toStdString();
        EXPECT_TRUE(caught[0].contains(c.cause)) << caught[0].toStdString();

        try {
            platform::PublishedTerminal planted(folder, "New", false);
            ADD_FAILURE() << "published in the refused folder";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.cause), std::string::npos) << e.what();
        }
        for (const std::string& inside : {folder, real})
            EXPECT_FALSE(exists(inside + "/New") || exists(platform::lockFileOf(inside, "New")));
    }
}
