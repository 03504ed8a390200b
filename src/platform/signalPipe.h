#pragma once
// The end signals (SIGINT, SIGTERM, SIGHUP) turned into a readable descriptor: the handler
// only writes the signal's number as one byte to a pipe, so the program's own loop (a
// QSocketNotifier in the GUI thread) does the work outside the handler.
#include <initializer_list>

namespace platform {

// Installs the handlers (SA_RESTART) and returns the pipe's read end (non-blocking,
// close-on-exec); -1 with errno on failure. One pipe per process: a second call returns the
// same descriptor and adds the handlers for the signals given.
int installSignalPipe(std::initializer_list<int> numbers);

// Reads one waiting signal number from the pipe; 0 when none is waiting.
int takeSignal(int fd);

} // namespace platform
