#pragma once
// Names of the files the program writes: a local-time stamp to the minute, and a free name.
#include <ctime>
#include <string>

namespace filestamp {

// The local time formatted "%Y-%m-%d-%H-%M", for example 2021-06-30-09-05.
std::string fileStamp();
std::string fileStamp(std::time_t when);

// `stem` + `extension` when no file of that name exists, else the first free
// `stem` + "-2" + `extension`, "-3", ... Existing files are never replaced through it.
std::string freeFileName(const std::string& stem, const std::string& extension);

} // namespace filestamp
