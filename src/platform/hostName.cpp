#include "hostName.h"

#include <climits>
#include <unistd.h>

namespace platform {

std::string hostName() {
    // One byte more than the longest name, so a name of full length still ends in a NUL.
    char host[HOST_NAME_MAX + 2] = {};
    return ::gethostname(host, sizeof host - 1) == 0 ? std::string(host) : std::string();
}

} // namespace platform
