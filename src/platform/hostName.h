#pragma once
// The machine's host name, as the reports of a run record where it ran. Any thread.
#include <string>

namespace platform {

// gethostname(2); empty when it cannot be read.
std::string hostName();

} // namespace platform
