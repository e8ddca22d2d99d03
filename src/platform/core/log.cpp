/*
 * Masks secrets in text before it is logged. scrub first masks every PWD=/Password= attribute
 * value, then masks each registered secret where it stands as a token. warning and debug scrub
 * only when their category is enabled. The secret list is shared across threads under g_mutex.
 */
#include "platform/core/log.h"

#include "platform/error.h"

#include <QMutex>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(zpDb, "zp.db", QtWarningMsg)
Q_LOGGING_CATEGORY(zpController, "zp.controller", QtWarningMsg)
Q_LOGGING_CATEGORY(zpShell, "zp.shell", QtWarningMsg)
Q_LOGGING_CATEGORY(zpNetwork, "zp.network", QtWarningMsg)
Q_LOGGING_CATEGORY(zpCommon, "zp.common", QtWarningMsg)
Q_LOGGING_CATEGORY(zpCipher, "zp.cipher", QtWarningMsg)
Q_LOGGING_CATEGORY(zpListView, "zp.listview", QtWarningMsg)
Q_LOGGING_CATEGORY(zpPrinting, "zp.printing", QtWarningMsg)

namespace zp::log {

namespace {

// Guards the secret list; scrub holds it for the whole masking loop.
QMutex g_mutex;
QStringList &secrets() {
    static QStringList list;
    return list;
}

// An attribute name with its "=", then the value: braced up to the "}" not
// doubled, else up to the next ";". Group 1 is the name part, group 2 the value.
const QRegularExpression &passwordAttribute() {
    // Example: in "PWD={a}}b};UID=x", group 2 is "{a}}b}". An unclosed brace runs to the end of
    // the text through "\\}?". For "Server=s;Pwd=abc;", the output is "Server=s;Pwd=****;".
    static const QRegularExpression re(QStringLiteral("(\\b(?:pwd|password)\\s*=\\s*)(\\{(?:[^}]|\\}\\})*\\}?|[^;]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

bool isEchoMark(QChar c) {
    static const QString marks = QStringLiteral("'\"`()[]{}<>=/\\@");
    return marks.contains(c);
}

// Masks each whole-token occurrence of the secret (the rule in log.h).
void maskWholeTokens(QString &text, const QString &secret) {
    // A shorter secret is left to attribute masking alone.
    if (secret.size() < MinWholeSecretLength)
        return;
    bool lettersOnly = true;
    for (QChar c : secret)
        lettersOnly = lettersOnly && c.isLetter();
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(secret, from);
        if (at < 0)
            return;
        const qsizetype end = at + secret.size();
        // The text's ends count as spaces. Example: secret "s3cr" is masked in "x s3cr y" but not
        // in "as3cr".
        const QChar before = at > 0 ? text.at(at - 1) : QChar(u' ');
        const QChar after = end < text.size() ? text.at(end) : QChar(u' ');
        bool mask = !isWordCharacter(before) && !isWordCharacter(after);
        // Example: "data" in "to data source" has only spaces around it and stays, but in "'data'"
        // it is masked.
        if (mask && lettersOnly)
            mask = isEchoMark(before) || isEchoMark(after);
        if (mask) {
            text.replace(at, secret.size(), Mask);
            // Resuming after the mask keeps it from being searched again. After a skipped match
            // the search moves one character, so overlapping occurrences are still tried.
            from = at + Mask.size();
        } else {
            from = at + 1;
        }
    }
}

QString unbraced(const QString &value) {
    // "{a}}b}" gives "a}b". An unbraced value is trimmed, and an empty result is dropped by
    // passwordAttributeValues.
    if (value.size() >= 2 && value.startsWith(u'{') && value.endsWith(u'}'))
        return value.mid(1, value.size() - 2).replace(QStringLiteral("}}"), QStringLiteral("}"));
    return value.trimmed();
}

} // namespace

void addSecret(const QString &secret) {
    if (secret.isEmpty())
        return;
    QMutexLocker lock(&g_mutex);
    // Each secret is kept only once, so a single removeSecret removes it.
    if (!secrets().contains(secret))
        secrets().append(secret);
}

void removeSecret(const QString &secret) {
    QMutexLocker lock(&g_mutex);
    secrets().removeOne(secret);
}

QStringList passwordAttributeValues(const QString &text) {
    QStringList values;
    auto it = passwordAttribute().globalMatch(text);
    while (it.hasNext()) {
        const QString value = unbraced(it.next().captured(2));
        if (!value.isEmpty())
            values.append(value);
    }
    return values;
}

QString maskPasswordAttributes(const QString &text) {
    QString out = text;
    // "\\1" puts back the name and "=", and only the value is replaced.
    out.replace(passwordAttribute(), QStringLiteral("\\1") + Mask);
    return out;
}

QString maskSecret(const QString &text, const QString &secret) {
    QString out = maskPasswordAttributes(text);
    maskWholeTokens(out, secret);
    return out;
}

QString scrub(const QString &text) {
    QString out = maskPasswordAttributes(text);
    QMutexLocker lock(&g_mutex);
    for (const QString &s : secrets())
        maskWholeTokens(out, s);
    return out;
}

void warning(const QLoggingCategory &category, const QString &text) {
    // noquote writes the text as it is, without added quotes.
    if (category.isWarningEnabled())
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).warning().noquote() << scrub(text);
}

void debug(const QLoggingCategory &category, const QString &text) {
    if (category.isDebugEnabled())
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).debug().noquote() << scrub(text);
}

void ignored(const QLoggingCategory &category, const QString &where, const std::exception &error) {
    // A zp::Error supplies its description and detail. Any other exception's what() is decoded as
    // local 8-bit.
    const auto *own = dynamic_cast<const Error *>(&error);
    warning(category,
            where + QStringLiteral(": ") +
                (own ? errors::withDetail(own->description(), own->detail()) : QString::fromLocal8Bit(error.what())));
}

} // namespace zp::log
