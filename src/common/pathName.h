#pragma once
// The parts of a file path that the program takes apart: the folder and the file name. Plain
// string work on '/'-separated paths, no file system access. Qt-free, any thread.
#include <string>

namespace common {

// The file name: what follows the last '/' ("a/b.xlsx" gives "b.xlsx", "b" gives "b").
std::string baseName(const std::string& path);

// The folder a path is in, always usable as a folder: "a/b.xlsx" gives "a", "b.xlsx" gives
// "." (the working directory), "/b" gives "/".
std::string folderOf(const std::string& path);

} // namespace common
