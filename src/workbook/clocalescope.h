#pragma once
// Switches the calling thread to the "C" locale for its lifetime. libxlsxwriter formats
// numbers with printf, so under a comma-decimal LC_NUMERIC it would write <v>0,5</v>.
// uselocale() affects only this thread, so other threads keep their locale.
#include <clocale>
#include <locale.h>

namespace workbook::detail {

class CLocaleScope {
public:
    // A null locale means newlocale() failed; callers check available() before relying on it.
    static locale_t cLocale() {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        return c;
    }
    static bool available() { return cLocale() != locale_t(0); }

    CLocaleScope() : previous_(available() ? uselocale(cLocale()) : locale_t(0)) {}
    ~CLocaleScope() {
        if (previous_)
            uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};

} // namespace workbook::detail
