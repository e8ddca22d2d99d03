#include "platform/core/log.h"

#include <QMutex>
#include <QStringList>

Q_LOGGING_CATEGORY(zpDb, "zp.db")
Q_LOGGING_CATEGORY(zpController, "zp.controller")
Q_LOGGING_CATEGORY(zpShell, "zp.shell")
Q_LOGGING_CATEGORY(zpNetwork, "zp.network")
Q_LOGGING_CATEGORY(zpCommon, "zp.common")
Q_LOGGING_CATEGORY(zpCipher, "zp.cipher")
Q_LOGGING_CATEGORY(zpListView, "zp.listview")
Q_LOGGING_CATEGORY(zpPrinting, "zp.printing")

namespace zp::log {

namespace {
QMutex g_mutex;
QStringList &secrets() {
    static QStringList list;
    return list;
}
} // namespace

void addSecret(const QString &secret) {
    if (secret.isEmpty())
        return;
    QMutexLocker lock(&g_mutex);
    secrets().append(secret);
}

void removeSecret(const QString &secret) {
    QMutexLocker lock(&g_mutex);
    secrets().removeOne(secret);
}

QString scrub(const QString &text) {
    QString out = text;
    QMutexLocker lock(&g_mutex);
    for (const QString &s : secrets())
        out.replace(s, QStringLiteral("********"));
    return out;
}

void warning(const QLoggingCategory &category, const QString &text) {
    if (category.isWarningEnabled())
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).warning().noquote() << scrub(text);
}

void debug(const QLoggingCategory &category, const QString &text) {
    if (category.isDebugEnabled())
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).debug().noquote() << scrub(text);
}

} // namespace zp::log
