/*
 * Switches the calling thread's numeric formatting to the C locale for the scope's lifetime, and a
 * Pause briefly restores the previous locale.
 */
#include "platform/core/cnumeric.h"

namespace zp::core {

CNumericScope::CNumericScope() {
    // The thread's other categories (text encoding, messages) stay as they are.
    const locale_t base = duplocale(uselocale(locale_t(0)));
    if (base == locale_t(0))
        return;
    m_numeric = newlocale(LC_NUMERIC_MASK, "C", base);
    // On success newlocale takes over base, so base is freed by hand only when it fails.
    if (m_numeric == locale_t(0)) {
        freelocale(base);
        return;
    }
    m_previous = uselocale(m_numeric);
}

CNumericScope::~CNumericScope() {
    // A failed constructor switched nothing, so there is nothing to restore.
    if (m_numeric == locale_t(0))
        return;
    uselocale(m_previous);
    freelocale(m_numeric);
}

CNumericScope::Pause::Pause(const CNumericScope &scope) : m_scope(scope) {
    if (m_scope.active())
        uselocale(m_scope.m_previous);
}

CNumericScope::Pause::~Pause() {
    if (m_scope.active())
        uselocale(m_scope.m_numeric);
}

} // namespace zp::core
