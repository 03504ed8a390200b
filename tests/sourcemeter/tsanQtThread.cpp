// Qt is not built for ThreadSanitizer: its atomics and futex locks are invisible to it, so the
// memory calls that Qt itself makes on implicitly shared data (a queued signal's QVariantList,
// the thread's wait condition) look unordered. Ignore the calls made from inside Qt Core only;
// every access of our own code stays checked. The worker's state shared with the GUI thread is
// handed over through standard locks, which the tool sees.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt5Core.so.5\n";
}
