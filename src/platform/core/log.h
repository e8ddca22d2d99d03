#pragma once
// The program's log: Qt logging categories, one per subsystem, written where
// Qt writes (standard error, or the journal), switched with QT_LOGGING_RULES
// (for example QT_LOGGING_RULES="zp.*.debug=true").
//
// Every text goes through scrub() first: the secrets registered here (login
// passwords, the message pass phrase) never reach the log.

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(zpDb)
Q_DECLARE_LOGGING_CATEGORY(zpController)
Q_DECLARE_LOGGING_CATEGORY(zpShell)
Q_DECLARE_LOGGING_CATEGORY(zpNetwork)
Q_DECLARE_LOGGING_CATEGORY(zpCommon)
Q_DECLARE_LOGGING_CATEGORY(zpCipher)
Q_DECLARE_LOGGING_CATEGORY(zpListView)
Q_DECLARE_LOGGING_CATEGORY(zpPrinting)

namespace zp::log {

// A secret to keep out of every logged text while it is registered.
void addSecret(const QString &secret);
void removeSecret(const QString &secret);

// The text with every whole occurrence of a registered secret masked.
QString scrub(const QString &text);

// Scrubbed warnings and debug lines under a category.
void warning(const QLoggingCategory &category, const QString &text);
void debug(const QLoggingCategory &category, const QString &text);

} // namespace zp::log
