#pragma once
// One test's logs: an SmData journal from its first row, and the McuData rows from that row on
// (up to the next test's first row), so that a test is never shown or reported beside the rows
// of another that the same MCU link logged. Qt-free helpers over parsed journals.
#include "journalParser.h"
#include "recording.h"

#include <memory>
#include <string>

namespace viewer {

using JournalContents = journal::JournalParser::Contents;

// The wall clock of a journal's first P or S line; NaN when it has none yet.
double firstRow_ms(const JournalContents& sm);

// A copy of an McuData journal's header with the rows whose wall clock lies in [from_ms, to_ms).
JournalContents mcuRowsBetween(const JournalContents& mcu, double from_ms, double to_ms);

// Fills a cleared recording with an SmData journal's steps, rows and end (sm may be null) and the
// McuData rows in [mcuFrom_ms, mcuTo_ms) (mcu may be null).
void fillRecording(Recording& recording, const JournalContents* sm, const JournalContents* mcu,
                   double mcuFrom_ms, double mcuTo_ms);

// A test the follower has moved on from: what its journals held then, shared with the report
// thread.
struct EarlierTest {
    std::string smJournal;
    std::string mcuJournal;
    double start_ms;
    std::shared_ptr<const JournalContents> sm;
    std::shared_ptr<const JournalContents> mcu; // its McuData rows only
};

} // namespace viewer
