#pragma once
// Follows the running test's journals in a folder: the newest "*-SmData.journal" and the
// newest "*-McuData.journal" (also with "-2", ... before ".journal"), reading only the bytes
// each has gained since the last poll and adding its rows to a Recording. A journal that
// appears later than the followed one (the next test, the next MCU link) replaces it, and the
// rows of that kind start over; a followed journal that is removed (its rows were placed in a
// workbook) is read to its end and its rows stay shown.
//
// Qt-free and passive: the caller polls, from one thread (the viewer's GUI thread), when the
// folder or a file changed or on a modest timer. A poll costs one read() per followed journal
// when nothing was written, and a folder listing only when `rescan` is asked for.
#include "journalParser.h"
#include "recording.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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
    const std::string& folder() const { return folder_; }

private:
    struct Followed;
    Followed& of(Source source) const;
    void rescan(Recording& recording, Update* update);
    void open(Followed& f, const std::string& path, Recording& recording);
    void readNew(Followed& f, Recording& recording, Update* update);

    std::string folder_;
    std::size_t maxBytesPerPoll_;
    std::unique_ptr<Followed> sm_;
    std::unique_ptr<Followed> mcu_;
    std::string folderProblem_;
};

} // namespace viewer
