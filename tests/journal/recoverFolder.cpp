// The start-up recovery alone, for tests that kill it at chosen system calls: recovers every
// leftover journal in FOLDER with ROWS_PER_FILE rows per workbook part (0: each log's own) and
// prints each report's text on a line of its own. Exit status 0 once every journal is handled.
#include "journalRecovery.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER ROWS_PER_FILE\n", argv[0]);
        return 2;
    }
    for (const recovery::RecoveryReport& r :
         recovery::recoverJournals(argv[1], {}, std::size_t(std::strtoull(argv[2], nullptr, 10))))
        std::printf("%s\n", r.text().c_str());
    return 0;
}
