#pragma once
// Where a workbook is written: a path, or an open descriptor that a file placement holds.
#include <string>
#include <utility>

namespace workbook {

struct Destination {
    // The file at `path`, created or truncated (never through a symlink); an unfinished
    // workbook's file is removed.
    Destination(const std::string& path) : name(path) {}
    Destination(const char* path) : name(path) {}
    // The empty read-write file open as `fd` (common::TempFile), written from its start and
    // left open; `name` is the file's name in messages. An unfinished workbook leaves the
    // file to its owner.
    Destination(int fd, std::string name) : name(std::move(name)), fd(fd) {}

    std::string name;
    int fd = -1;
};

} // namespace workbook
