#pragma once
// Tests that run under a named locale: a locale the system lacks fails the
// test, naming it, instead of leaving the C library in C unseen.

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <gtest/gtest.h>

namespace zp::test {

// Whether the C library can make the locale `name` ("pt_PT.UTF-8").
::testing::AssertionResult localeInstalled(const char *name);

// The first locale the environment names (LC_ALL, LC_NUMERIC, LC_TIME,
// LC_CTYPE, LANG) that the system lacks, as "LANG=xx_YY.UTF-8"; "" when
// every one named is installed.
QString missingEnvironmentLocale();

// The process's C locale (all categories) and Qt's default locale set to
// `name` for the scope of a test, both restored after. active() is false,
// with nothing changed, when the system lacks the locale.
class LocaleScope {
public:
    explicit LocaleScope(const char *name);
    ~LocaleScope();
    LocaleScope(const LocaleScope &) = delete;
    LocaleScope &operator=(const LocaleScope &) = delete;
    bool active() const { return m_active; }

private:
    bool m_active = false;
    QByteArray m_previous;
    QLocale m_previousDefault;
};

} // namespace zp::test
