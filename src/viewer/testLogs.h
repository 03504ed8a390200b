#pragma once
// One test's logs: an SmData journal from its first row, and the McuData rows from that row on
// (up to the next test's first row), so that a test is never shown or reported beside the rows
// of another that the same MCU link logged. Qt-free helpers over parsed journals.
#include "gaugeReport.h"
#include "journalParser.h"
#include "recording.h"

#include <memory>
#include <string>

namespace viewer {

using JournalContents = journal::JournalParser::Contents;

// The wall clock of a journal's first P or S line; NaN when it has none yet.
double firstRow_ms(const JournalContents& sm);

// Where a journal's rows are drawn. Rows of a version 2 journal are read by the log input as the
// report reads them (their boot clock; McuData frames placed by their Counter) and drawn at
// their boot clock moved onto the wall clock once: by the wall less the boot clock of the
// SmData journal's first row where both journals are of one boot, else of the journal's own
// first row. So a wall-clock step during a test bends neither log, and both keep the report's
// alignment. Rows without a boot clock are drawn at their wall clock.
struct JournalClock {
    bool boot = false;
    double offset_ms = 0; // added to a boot-clock time
};
// `sm`: the SmData journal of the same test, when there is one (may be `journal` itself).
JournalClock journalClock(const JournalContents& journal, const JournalContents* sm);
// Where sample k of a log read from such a journal (loginput::mcuLogFromJournal) is drawn.
double drawnAt(const JournalClock& clock, const report::McuLog& log, std::size_t k);
// Where a journal's McuData row is drawn on `clock`: a test's span (from its first row) is told
// on this time line, so that a frame belongs to the test by the boot clock within one boot.
double drawnAt(const JournalClock& clock, const journal::McuRow& row);

// Whether the test of SmData journal `a` started after that of `b`: their first rows by the boot
// clock within one boot, else by the wall clock; a test without a row yet is only starting.
bool startedAfter(const JournalContents& a, const JournalContents& b);
// The latest step, row or end of an SmData journal as drawn on its own clock; NaN when none.
double lastRow_ms(const JournalContents& sm);

// A copy of an McuData journal's header with the rows drawn in [from_ms, to_ms) on the clock of
// the test whose SmData journal is `sm` (null: none, the frames' own clock).
JournalContents mcuRowsBetween(const JournalContents& mcu, const JournalContents* sm, double from_ms, double to_ms);

// Adds a journal's (or a part's, as parsed since the last poll) steps, rows and end to the
// recording, drawn on `clock`.
void addSmRows(Recording& recording, const JournalContents& sm, const JournalClock& clock);
// Adds the McuData rows drawn in [from_ms, to_ms) on `clock`.
void addMcuRows(Recording& recording, const JournalContents& mcu, const JournalClock& clock, double from_ms,
                double to_ms);

// Fills a cleared recording with an SmData journal's steps, rows and end (sm may be null) and the
// McuData rows in [mcuFrom_ms, mcuTo_ms) (mcu may be null), each on its journalClock.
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
