// ThreadSanitizer and Qt's own synchronisation, which it cannot see (futex-based QMutex):
// - a QThread's end wakes its own wait condition, and QThread::wait() learns of the end
//   through a QMutex, so destroying a QThread after wait() looks like a race inside
//   QWaitCondition;
// - a queued signal's arguments are copied by QMetaType::create in the sending thread and
//   destroyed by QMetaType::destroy in the receiving one, handed over through the posted
//   event queue's QMutex.
// These entries name Qt functions only; our shared state uses std::mutex and
// std::condition_variable throughout, which the tool sees.
extern "C" const char* __tsan_default_suppressions() {
    return "race:QWaitCondition::wakeAll\n"
           "race:QWaitCondition::~QWaitCondition\n"
           "race:QMetaType::create\n"
           "race:QMetaType::destroy\n";
}
