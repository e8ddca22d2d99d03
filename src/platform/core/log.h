#pragma once
// The program's log: Qt logging categories, one per subsystem, written where
// Qt writes (standard error, or the journal). Each shows warnings and above
// unless the user's logging rules ask for more (for example
// QT_LOGGING_RULES="zp.*.debug=true"), so a start that goes well prints nothing.
//
// Every text goes through scrub() first: the secrets registered here (login
// passwords, the message pass phrase) never reach the log.
//
// Masking rule, shared by the log and every text shown to the user: a value
// written as a PWD= or Password= attribute is always masked; a secret of four
// characters or more is also masked where it stands as a whole token (no
// letter or digit touching it on either side), as a driver echoes a value of
// the connection text; a shorter one only as an attribute value. A secret
// made of letters alone is a word the driver may use itself ("data" in
// "Unable to connect to data source"): it is masked as a token only where a
// quote, bracket, "=", "/", "\\" or "@" marks it as an echoed value.
// So masking never eats letters of the driver's own words, nor tells the
// reader which word the secret is.

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <exception>

Q_DECLARE_LOGGING_CATEGORY(zpDb)
Q_DECLARE_LOGGING_CATEGORY(zpController)
Q_DECLARE_LOGGING_CATEGORY(zpShell)
Q_DECLARE_LOGGING_CATEGORY(zpNetwork)
Q_DECLARE_LOGGING_CATEGORY(zpCommon)
Q_DECLARE_LOGGING_CATEGORY(zpCipher)
Q_DECLARE_LOGGING_CATEGORY(zpListView)
Q_DECLARE_LOGGING_CATEGORY(zpPrinting)

namespace zp::log {

// What a masked secret reads as.
inline constexpr QLatin1StringView Mask{"****"};

// Secrets shorter than this are masked only as attribute values.
inline constexpr int MinWholeSecretLength = 4;

// A secret to keep out of every logged text while it is registered.
void addSecret(const QString &secret);
void removeSecret(const QString &secret);

// The values of the PWD= and Password= attributes written in the text (an
// ODBC connection text), braces removed.
QStringList passwordAttributeValues(const QString &text);

// The text with every PWD= / Password= attribute value masked.
QString maskPasswordAttributes(const QString &text);

// The text masked for that secret by the rule above.
QString maskSecret(const QString &text, const QString &secret);

// The text masked for every registered secret by the rule above.
QString scrub(const QString &text);

// Scrubbed warnings and debug lines under a category: zpDb() or, as the
// categories are declared, zpDb itself.
void warning(const QLoggingCategory &category, const QString &text);
void debug(const QLoggingCategory &category, const QString &text);
using Category = const QLoggingCategory &(*)();
inline void warning(Category category, const QString &text) { warning(category(), text); }
inline void debug(Category category, const QString &text) { debug(category(), text); }

// Logs, as a warning, an error that a step ignores: "where: description"
// (a zp::Error's own description, else what() of the exception).
void ignored(const QLoggingCategory &category, const QString &where, const std::exception &error);
inline void ignored(Category category, const QString &where, const std::exception &error) {
    ignored(category(), where, error);
}

} // namespace zp::log
