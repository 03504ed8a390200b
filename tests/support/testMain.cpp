// Test entry: a real QApplication (offscreen), then GoogleTest.
#include <QApplication>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__)
// Qt is not built for ThreadSanitizer: its futex locks and atomics are invisible to the tool,
// so the memory calls Qt Core makes on data it hands between threads (a queued signal's
// arguments, a QThread's wait condition) look unordered. Ignore calls made from inside Qt Core
// only; every access of our own code stays checked, and our shared state uses std::mutex and
// std::condition_variable, which the tool sees.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt5Core.so.5\n"
           "race:QWaitCondition::wakeAll\n"
           "race:QWaitCondition::~QWaitCondition\n"
           "race:QMetaType::create\n"
           "race:QMetaType::destroy\n";
}
#endif

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A log that falls back writes into $XDG_STATE_HOME/varnholt: never the user's own in a test.
    QTemporaryDir state;
    setenv("XDG_STATE_HOME", state.path().toLocal8Bit().constData(), 1);
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
