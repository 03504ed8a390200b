// A small program that creates files the way the real program does, for tests that watch or
// kill it at chosen system calls (strace). Each mode prints the file's path when it is in place
// and then, where it says so, stays alive until its standard input ends.
//   file_probe journal FOLDER ROWS  a McuData journal of ROWS rows, synced; stays
//   file_probe save FOLDER          a workbook placed as a log's is; ends
//   file_probe hold FOLDER          a hidden locked temporary with some bytes; stays
#include "fileLock.h"
#include "filePlacement.h"
#include "journalSyncer.h"
#include "journalWriter.h"
#include "workbook.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

void waitForEndOfInput() {
    char c;
    while (::read(0, &c, 1) > 0) {
    }
}

int writeJournal(const std::string& folder, int rows) {
    journal::JournalWriter w;
    // Only the probe's own flush writes: the syncer never ticks while it lives.
    w.setSyncer(std::make_shared<journal::JournalSyncer>(std::chrono::hours(1)));
    w.start(folder, journal::Kind::McuData, "probe-McuData", "-");
    std::array<std::int16_t, 32> words{};
    for (int i = 0; i < rows; ++i) {
        words[0] = std::int16_t(i);
        w.mcuRow({1798148700000 + i, i}, words);
    }
    w.flush();
    std::cout << w.path() << std::endl;
    waitForEndOfInput();
    return 0;
}

int save(const std::string& folder) {
    const std::string path =
        common::placeNewFile(folder + "/probe", ".xlsx", [](const common::TempFile& temp) {
            workbook::StreamWriter writer(workbook::Destination(temp.fd(), "probe.xlsx"), 1000, 2);
            for (int row = 1; row <= 1000; ++row) {
                writer.writeInteger(row, 1, row);
                writer.writeDouble(row, 2, row / 10.0);
            }
            writer.finish();
        });
    std::cout << path << std::endl;
    return 0;
}

int hold(const std::string& folder) {
    const platform::NewFile file =
        platform::createLockedTemporary(folder, "probe.xlsx", platform::Naming::Hidden);
    if (file.fd < 0 || ::write(file.fd, "partial", 7) != 7)
        return 1;
    std::cout << file.hiddenPath << std::endl;
    waitForEndOfInput();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "journal" && argc == 4)
        return writeJournal(argv[2], std::atoi(argv[3]));
    if (mode == "save" && argc == 3)
        return save(argv[2]);
    if (mode == "hold" && argc == 3)
        return hold(argv[2]);
    std::fprintf(stderr, "usage: file_probe journal FOLDER ROWS | save FOLDER | hold FOLDER\n");
    return 2;
}
