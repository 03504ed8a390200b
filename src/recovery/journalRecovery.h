#pragma once
// Recovery at start-up: the journals a program left in its folder without having placed all
// their rows (it was killed, or the power went) become workbooks again, and are then removed.
// The rows no W line covers go on as the log's next parts (logContinuation.h), each part recorded
// as placed by a synced W line before the next is written, so a recovery killed at any point and
// run again writes every row once. Journals that a running program holds (this one or another
// instance in the same folder) are live and never touched.
//
// Only the user's own journals: one owned by another user or writable by others is named
// ("not recovered: owned by uid 1001") and never opened, written or removed.
//
// Damage. A journal is read line by line (Tolerance::LineByLine), in bounded memory whatever its
// size (holes found by seeking are damage): every line that holds is used and the damage is
// reported. A damaged journal is first kept, as it is, beside the workbooks as
// <name>.damaged.journal, a second name of the same file (never replacing a file, never removed
// by the program), so a fault in its reading loses nothing. A journal whose header does not hold
// is left where it is.
// Qt-free; runs in any thread, one journal at a time.
#include "fallbackFolder.h"
#include "journalParser.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace recovery {

struct RecoveryReport {
    enum class Outcome {
        Recovered,  // its rows are in the workbooks named, the journal is gone
        Settled,    // every row was already placed (a crash between W and removal): removed
                    // (with a text only when it was damaged)
        Unreadable, // left in place
        Unwritable, // readable, but its workbook could not be written: left in place
        NotOwn,     // another user's, or writable by others: not opened, left alone
    };
    Outcome outcome = Outcome::Recovered;
    journal::Kind kind = journal::Kind::McuData; // from the header, else guessed from the file's name
    std::string journalFile;            // bare file name
    std::vector<std::string> workbooks; // bare file names, in order (paths where placed in
                                        // another folder than the journal)
    std::int64_t rows = 0;              // rows written to the workbooks now
    std::int64_t rowsRead = 0;          // rows the journal gave, placed before or now
    int version = 0;                    // of the journal's format
    journal::Damage damage;             // the lines that did not hold
    std::string keptAs;                 // damaged: the bare name of the copy kept
    bool testEnded = true;              // SmData: the journal holds the test's end
    std::string cause;                  // Unreadable, Unwritable, NotOwn: why
    // The folder of the journal and its workbooks when it is not the log folder (the fallback
    // folder), set by the caller: the text then ends with " (in <folder>)".
    std::string elsewhere;

    // The text for the tab's status display; empty for Settled without damage.
    std::string text() const;

private:
    std::string ownText() const; // text() without the folder
};

// The texts of several reports as one line (the MCU status line shows one text), in order.
std::string combinedText(const std::vector<RecoveryReport>& reports);

// Recovers every leftover journal in `folder` ("" for the working directory), in name order.
// `stop` is asked between journals (the program is ending). `rowsPerFile`: rows per workbook
// part (0: each log's own; tests set fewer). Workbooks that the folder refuses (a full disk) go
// to the fallback's folder, when one is given; a journal whose W line no disk takes is removed
// once its parts are all placed.
std::vector<RecoveryReport> recoverJournals(const std::string& folder,
                                            const std::function<bool()>& stop = {},
                                            std::size_t rowsPerFile = 0,
                                            const platform::Fallback& fallback = {});

// One journal file (a path), as recoverJournals does it; false (no report) when it is live, or
// when it holds nothing (no byte, or a header and no other line) and was removed.
bool recoverJournal(const std::string& path, RecoveryReport* report, std::size_t rowsPerFile = 0,
                    const platform::Fallback& fallback = {});

// Whether a file name is that of a damaged journal's kept copy (which recovery never takes).
bool isKeptDamagedJournal(const std::string& name);

} // namespace recovery
