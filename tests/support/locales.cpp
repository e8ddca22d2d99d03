/*
 * Checks through newlocale whether the C library can build a named locale, scans the environment's
 * locale variables for one it cannot, and switches both the C library's global locale and Qt's
 * default locale for a scope. LocaleScope saves both before changing anything, and its destructor
 * restores them only when the switch took place.
 */
#include "support/locales.h"

#include <clocale>
#include <cstring>
#include <locale.h>

namespace zp::test {

::testing::AssertionResult localeInstalled(const char *name) {
    // newlocale builds a separate locale object without touching the process's current one; it is
    // freed at once because only whether it can be made is tested.
    const locale_t made = newlocale(LC_ALL_MASK, name, locale_t(0));
    if (made == locale_t(0))
        return ::testing::AssertionFailure()
               << "the locale " << name << " is not installed on this system (Debian: locales-all)";
    freelocale(made);
    return ::testing::AssertionSuccess();
}

QString missingEnvironmentLocale() {
    for (const char *variable : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LC_CTYPE", "LANG"}) {
        const QByteArray name = qgetenv(variable);
        if (name.isEmpty())
            continue;
        if (!localeInstalled(name.constData()))
            return QString::fromLatin1(variable) + u'=' + QString::fromLocal8Bit(name);
    }
    return QString();
}

LocaleScope::LocaleScope(const char *name) : m_previousDefault(QLocale()) {
    if (!localeInstalled(name))
        return;
    // Passing null only queries the current locale; the name is copied into the QByteArray before
    // the next setlocale call, which may overwrite the returned string.
    m_previous = std::setlocale(LC_ALL, nullptr);
    m_active = std::setlocale(LC_ALL, name) != nullptr;
    if (!m_active)
        return;
    // Qt takes the name without its codeset, so "pt_PT.UTF-8" becomes "pt_PT"; "C" maps directly
    // to QLocale::c().
    const QByteArray qtName = QByteArray(name).split('.').value(0);
    QLocale::setDefault(std::strcmp(name, "C") == 0 ? QLocale::c() : QLocale(QString::fromLatin1(qtName)));
}

LocaleScope::~LocaleScope() {
    if (!m_active)
        return;
    std::setlocale(LC_ALL, m_previous.constData());
    QLocale::setDefault(m_previousDefault);
}

} // namespace zp::test
