#pragma once
// The C library's number forms for this thread only: while a CNumericScope
// lives, printf, strtod and the libraries that use them on this thread write
// and read a dot as the decimal point, whatever LC_NUMERIC the user has.
// Other threads and the process's locale are untouched.

#include <locale.h>

namespace zp::core {

class CNumericScope {
public:
    CNumericScope();
    ~CNumericScope();
    CNumericScope(const CNumericScope &) = delete;
    CNumericScope &operator=(const CNumericScope &) = delete;

    // False when the C library could not make the locale (no memory); the
    // thread then keeps its own.
    bool active() const { return m_numeric != locale_t(0); }

    // The caller's own locale again for the lifetime of a Pause (a callback
    // that shows numbers to the user, for instance).
    class Pause {
    public:
        explicit Pause(const CNumericScope &scope);
        ~Pause();
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;

    private:
        const CNumericScope &m_scope;
    };

private:
    locale_t m_numeric = locale_t(0);
    locale_t m_previous = locale_t(0);
};

} // namespace zp::core
