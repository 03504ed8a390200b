// The redraw pace of a growing record on a clock the test sets: rows steadily arriving between
// polls are drawn exactly one interval after the last redraw (not at the next poll after it),
// rows after a quiet spell at once, and nothing is due while no row waits.
#include "redrawPace.h"

#include <gtest/gtest.h>

using viewer::RedrawPace;

TEST(RedrawPace, DueOneIntervalAfterTheLastRedrawOrAtOnce) {
    struct Case {
        const char* what;
        double interval_ms;
        double drawn_ms; // < 0: never drawn
        double arrived_ms;
        double due_ms;
    };
    const Case cases[] = {
        {"short record, a row 300 ms after a redraw", 1000, 10000, 10300, 11000},
        {"long record, a row just after a redraw", 5000, 10000, 10001, 15000},
        {"a row after a quiet spell", 1000, 10000, 14250, 14250},
        {"the first rows", 1000, -1, 250, 250},
        {"a row on the due time itself", 5000, 0, 5000, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RedrawPace pace;
        EXPECT_FALSE(pace.dueAt(c.interval_ms));
        if (c.drawn_ms >= 0)
            pace.drawn(c.drawn_ms);
        EXPECT_FALSE(pace.dueAt(c.interval_ms));
        pace.arrived(c.arrived_ms);
        pace.arrived(c.arrived_ms + 200); // later rows wait with the first
        ASSERT_TRUE(pace.dueAt(c.interval_ms));
        EXPECT_EQ(c.due_ms, *pace.dueAt(c.interval_ms));
        pace.drawn(*pace.dueAt(c.interval_ms));
        EXPECT_FALSE(pace.dueAt(c.interval_ms));
    }
}
