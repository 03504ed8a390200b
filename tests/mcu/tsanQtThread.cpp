// ThreadSanitizer and QThread: a QThread's end wakes its own wait condition, and
// QThread::wait() learns of the end through a futex-based QMutex that the tool cannot see, so
// destroying a QThread after wait() looks like a race inside QWaitCondition. These entries
// name Qt's QWaitCondition only; our code uses std::condition_variable throughout.
extern "C" const char* __tsan_default_suppressions() {
    return "race:QWaitCondition::wakeAll\n"
           "race:QWaitCondition::~QWaitCondition\n";
}
