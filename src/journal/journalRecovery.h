#pragma once
// Recovery at start-up: the journals a program left in its folder without having placed all
// their rows (it was killed, or the power went) become workbooks again, written by the logs'
// own workbook writers under the logs' own names (never replacing a file), and the journals
// are then removed. A journal that cannot be read is left where it is and reported. Journals
// that a running program holds (this one or another instance in the same folder) are live
// and never touched. Qt-free; runs in any thread, one journal at a time.
#include "journalParser.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace journal {

struct RecoveryReport {
    enum class Outcome {
        Recovered,  // its rows are in the workbooks named, the journal is gone
        Settled,    // every row was already placed (a crash between W and removal): removed
        Unreadable, // left in place
        Unwritable, // readable, but its workbook could not be written: left in place
    };
    Outcome outcome = Outcome::Recovered;
    Kind kind = Kind::McuData;          // from the header, else guessed from the file's name
    std::string journalFile;            // bare file name
    std::vector<std::string> workbooks; // bare file names, in order
    std::int64_t rows = 0;              // rows written to the workbooks now
    bool testEnded = true;              // SmData: the journal holds the test's end
    std::string cause;                  // Unreadable, Unwritable: why

    // The text for the tab's status display; empty for Settled.
    std::string text() const;
};

// Recovers every leftover journal in `folder` ("" for the working directory), in name order.
// `stop` is asked between journals (the program is ending).
std::vector<RecoveryReport> recoverJournals(const std::string& folder,
                                            const std::function<bool()>& stop = {});

// One journal file (a path), as recoverJournals does it; false (no report) when it is live.
bool recoverJournal(const std::string& path, RecoveryReport* report);

} // namespace journal
