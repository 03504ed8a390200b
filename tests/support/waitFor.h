#pragma once
// Waiting in GoogleTest tests that run Qt: processes events until the condition holds or the
// time-out passes; the caller asserts on the result (QTRY_* report to QTest, which a
// GoogleTest run never reads).
#include <QTest>

namespace testsupport {

template <typename Condition> bool waitFor(Condition condition, int timeout_ms = 10000) {
    return QTest::qWaitFor(condition, timeout_ms);
}

} // namespace testsupport
