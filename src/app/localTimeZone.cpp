#include "localTimeZone.h"

#include <cstdlib>
#include <ctime>

namespace app {

void readLocalTimeZoneOnce() {
    if (!std::getenv("TZ"))
        setenv("TZ", ":/etc/localtime", 0);
    tzset();
}

} // namespace app
