// The companions' runtime folder when XDG_RUNTIME_DIR is unset: made private, or refused when
// someone else's thing has its name; the port folder stays where the simulators publish.
#include "portFolder.h"
#include "runtimeFolder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets the variables for one case and puts back what was there.
class Environment {
public:
    Environment() {
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

} // namespace

TEST(RuntimeFolder, AMissingRuntimeFolderBecomesAPrivateOne) {
    const struct {
        const char* name;
        std::function<void(const std::string& folder, const std::string& top)> plant;
        bool used;
    } cases[] = {
        {"nothing there", [](const std::string&, const std::string&) {}, true},
        {"our folder, too open", [](const std::string& folder, const std::string&) {
             ::mkdir(folder.c_str(), 0777);
             ::chmod(folder.c_str(), 0777);
         }, true},
        {"a planted symlink", [](const std::string& folder, const std::string& top) {
             ::mkdir((top + "/elsewhere").c_str(), 0700);
             ASSERT_EQ(::symlink((top + "/elsewhere").c_str(), folder.c_str()), 0);
         }, false},
        {"a planted file", [](const std::string& folder, const std::string&) {
             ::close(::open(folder.c_str(), O_CREAT | O_WRONLY, 0600));
         }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Environment restore;
        QTemporaryDir top;
        ::setenv("TMPDIR", top.path().toLocal8Bit().constData(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
        const std::string folder = platform::privateRuntimeFolder();
        EXPECT_EQ(folder, top.path().toStdString() + "/varnholt-runtime-" + std::to_string(::geteuid()));
        const std::string ports = platform::virtualPortFolder();
        c.plant(folder, top.path().toStdString());
        const std::string why = platform::ensureRuntimeFolder();
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (c.used) {
            EXPECT_EQ(why, "");
            ASSERT_NE(runtime, nullptr);
            EXPECT_EQ(std::string(runtime), folder);
            EXPECT_TRUE(S_ISDIR(modeOf(folder)));
            EXPECT_EQ(modeOf(folder) & 07777, 0700u);
        } else {
            EXPECT_NE(why.find(folder), std::string::npos) << why;
            EXPECT_EQ(runtime, nullptr);
        }
        EXPECT_EQ(platform::virtualPortFolder(), ports);
    }
}

TEST(RuntimeFolder, AGivenRuntimeFolderIsLeftAsItIs) {
    Environment restore;
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(platform::ensureRuntimeFolder(), "");
    EXPECT_STREQ(std::getenv("XDG_RUNTIME_DIR"), "/run/user/1000");
    EXPECT_EQ(platform::virtualPortFolder(), "/run/user/1000/varnholt-ports");
}
