#pragma once
// Follows the running test's journals in a folder: an "*-SmData.journal" and the newest
// "*-McuData.journal" (also with "-2", ... before ".journal"), reading only the bytes each has
// gained since the last poll and adding its rows to a Recording. A followed journal that is
// removed (its rows were placed in a workbook) is read to its end and its rows stay shown.
//
// One test at a time, told by what the journals are, never by their file times: the followed
// test is the SmData journal that a live program holds locked and that started last (its first
// row; by the boot clock within one boot). A new journal takes the view only when it is held
// and started after the followed one, or when the followed one is held by nobody and the new
// one started after it; any other (a finished journal copied in, a second instance's test) is
// kept as an earlier test, in the order of their starts, and a journal already seen never
// comes back as new, however it is written to. The recording holds the test's SmData rows and
// the McuData rows from its first row on; an earlier test keeps the McuData rows of its own span
// (the one moved on from: up to the next test's start), and can be shown again (showTest()); an
// earlier test still held by its program is read anew while shown.
//
// Qt-free and passive: the caller polls, from one thread (the viewer's GUI thread), when the
// folder or a file changed or on a modest timer. A poll costs one read() per followed journal
// when nothing was written, and a folder listing only when `rescan` is asked for.
#include "journalParser.h"
#include "recording.h"
#include "testLogs.h"
#include "testState.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace viewer {

class JournalFollower {
public:
    // maxBytesPerPoll bounds the work of one poll, so that opening a long journal leaves the
    // window responsive: Update::more then asks for another poll soon.
    explicit JournalFollower(std::string folder, std::size_t maxBytesPerPoll = 8u << 20);
    ~JournalFollower();
    JournalFollower(const JournalFollower&) = delete;
    JournalFollower& operator=(const JournalFollower&) = delete;

    struct Update {
        bool changed = false; // rows or events were added, or a source started over
        bool more = false;    // bytes are waiting that this poll left unread
    };
    // rescan: look for newer journals in the folder first.
    Update poll(Recording& recording, bool rescan);

    // The journal followed for a source, "" when none.
    std::string path(Source source) const;
    // What stands in the way for a source ("" when nothing): an unreadable journal, a
    // missing folder.
    std::string problem(Source source) const;
    // What the followed journal of a source held so far, as parsed (for the accuracy
    // report); null when none is followed.
    const journal::JournalParser::Contents* contents(Source source) const;
    // True once the followed journal of a source was removed after its rows were placed.
    bool placed(Source source) const;
    // True once the followed journal of a source is gone from the folder.
    bool removed(Source source) const;
    const std::string& folder() const { return folder_; }

    // The shown test's SmData journal: who holds its lock (asked now) and its newest row. An
    // earlier test's journal is held by nobody: a newer test took its place.
    Liveness liveness() const;

    // The tests moved on from or not followed, by their starts; the followed test comes after them.
    const std::vector<EarlierTest>& earlierTests() const { return earlier_; }
    // Who holds test `index`'s SmData journal (asked now); index == earlierTests().size(): the
    // followed test's.
    JournalHolder holder(std::size_t index) const;
    // The followed test's first row (NaN before any, or with no SmData journal).
    double liveStart_ms() const;
    // Shows earlier test `index`, or the followed one (index == earlierTests().size()), which
    // is then followed again; the recording is filled anew.
    void showTest(std::size_t index, Recording& recording);
    std::size_t shownTest() const { return shown_ < earlier_.size() ? shown_ : earlier_.size(); }
    bool showingLive() const { return shown_ >= earlier_.size(); }

    // The logs of the test shown, for the report: the followed journals' contents (copy them
    // while FollowerHold keeps the follower still), or an earlier test's kept ones. McuData
    // rows count from mcuFrom_ms on.
    struct TestLogs {
        const JournalContents* sm = nullptr;
        const JournalContents* mcu = nullptr;
        std::shared_ptr<const JournalContents> keptSm, keptMcu; // an earlier test's
        std::string smJournal, mcuJournal;
        double mcuFrom_ms = -INFINITY;
    };
    TestLogs shownLogs() const;

private:
    struct Followed;
    Followed& of(Source source) const;
    void rescan(Recording& recording, Update* update);
    void open(Followed& f, const std::string& path, Recording& recording);
    void readNew(Followed& f, Recording& recording, Update* update);
    // A new SmData journal: the followed test is kept as an earlier one.
    void keepAsEarlier();
    void rescanTests(Recording& recording, Update* update);
    // Keeps a journal that does not take the view as an earlier test, in the order of starts;
    // fd (owned from here on, -1 when none) tells later whether its program still runs.
    void insertEarlier(EarlierTest test, int fd);
    // Reads the shown earlier test anew when its program still writes it; true when it grew.
    bool refreshShown();
    // The McuData rows shown start at the followed test's start, once it is known.
    void cutMcuAtStart(Recording& recording, Update* update);

    std::string folder_;
    std::size_t maxBytesPerPoll_;
    std::unique_ptr<Followed> sm_;
    std::unique_ptr<Followed> mcu_;
    std::string folderProblem_;
    std::vector<EarlierTest> earlier_;
    std::vector<int> earlierFd_; // by earlier test: its journal, open while a program held it
    std::vector<std::pair<dev_t, ino_t>> seenSm_; // every SmData journal taken in, once
    std::vector<off_t> earlierSize_;              // by earlier test: the size last read
    std::size_t shown_ = SIZE_MAX;  // >= earlier_.size(): the followed test
    double mcuFrom_ms_ = -INFINITY; // the McuData rows in the recording start here
};

} // namespace viewer
