#include "letterCase.h"

#include <gtest/gtest.h>

TEST(LetterCase, OnlyAsciiLettersMeetTheirOtherCase) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"UTF-8", "utf-8", true}, {"All", "aLL", true},   {"", "", true},
        {"utf8", "utf-8", false}, {"NomSOC", "NomSOCx", false},
        // Neighbours of the letters in ASCII are not letters: '@' is not '`', '[' is not '{'.
        {"@[", "`{", false},      {"a1", "A1", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(common::sameLetters(c.a, c.b), c.same) << c.a << " / " << c.b;
}
