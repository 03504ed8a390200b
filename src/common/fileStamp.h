#pragma once
// Names of the files the program writes: a local-time stamp to the minute. The free
// name a file gets is common::placeNewFile's job.
#include <ctime>
#include <string>

namespace common {

// The local time formatted "%Y-%m-%d-%H-%M", for example 2021-06-30-09-05.
std::string fileStamp();
std::string fileStamp(std::time_t when);
// `when` in local time by strftime's `format` (at most 63 characters of result).
std::string localTimeText(std::time_t when, const char* format);

} // namespace common
