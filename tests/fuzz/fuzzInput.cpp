#include "fuzzInput.h"

#include "zipFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzz {

std::string workbookFile(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || data[0] % 2 == 0)
        return std::string(reinterpret_cast<const char*>(data), size);
    wbtest::Parts parts;
    std::size_t start = 1;
    for (const char* name : partNames) {
        if (start > size)
            break;
        std::size_t end = start;
        while (end < size && data[end] != 0)
            ++end;
        parts.emplace_back(name, std::string(reinterpret_cast<const char*>(data) + start, end - start));
        start = end + 1;
    }
    return wbtest::rawZip(parts, {});
}

std::string partListInput(const wbtest::Parts& parts) {
    std::string input(1, '\x01');
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            input += '\0';
        input += parts[i].second;
    }
    return input;
}

const std::string& scratchFolder() {
    // Never destroyed: the exit handler that removes the folder still needs its name.
    static const std::string* folder = [] {
        struct stat st;
        const std::string base = ::stat("/dev/shm", &st) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/varnholt-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            fail("cannot create a scratch folder under " + base);
        return new std::string(pattern);
    }();
    // Removed at the normal end of a run; a crash leaves it for inspection.
    static const bool removedAtExit = std::atexit([] {
        clearScratchFolder();
        ::rmdir(folder->c_str());
    }) == 0;
    (void)removedAtExit;
    return *folder;
}

std::string writeScratchFile(const std::string& name, const std::string& bytes) {
    const std::string path = scratchFolder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    check(bool(out), "cannot write " + path);
    return path;
}

void clearScratchFolder(const std::vector<std::string>& keep) {
    DIR* dir = ::opendir(scratchFolder().c_str());
    if (!dir)
        return;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." &&
            std::find(keep.begin(), keep.end(), name) == keep.end())
            ::unlink((scratchFolder() + "/" + name).c_str());
    }
    ::closedir(dir);
}

void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz property failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace fuzz
