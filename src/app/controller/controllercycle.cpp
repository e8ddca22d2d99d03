/*
 * Runs one controller cycle: opens a connection through the given callback, recovers, counts the
 * unprocessed received messages of the listed types for the known receivers, receives them when
 * there are any, cleans the staging rows and handles the suppliers, all under one cipher key scope
 * and a short lock wait that keeps the window's events running. Failures are caught by kind and
 * reported twice, a Portuguese line to the sink and the details to the program's log, a database
 * time-out getting its own line. The report helpers log a condition only when its key is not yet
 * in a member set, then add it.
 */
#include "app/controller/controllercycle.h"
#include "app/controller/controllercycleinternal.h"

#include "app/orderfiles/controllerclock.h"
#include "app/orderfiles/filerecords.h"
#include "app/orderfiles/orderfile.h"
#include "app/records/Brelvix.h"
#include "common/data/connexao.h"
#include "common/text/messagecipher.h"
#include "common/text/numbers.h"
#include "common/text/passphrase.h"
#include "common/text/strings.h"
#include "platform/core/log.h"
#include "platform/db/connection.h"
#include "platform/fs/files.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <sys/stat.h>

namespace zp {

namespace cycle {

// The filter starts and ends with a space so it can be appended after another condition; it keeps
// five type codes.
const QString kTypeFilter =
    QStringLiteral(" and (FicheirosRecebe.Tipo='0001' or FicheirosRecebe.Tipo='0003' or FicheirosRecebe.Tipo='0007' or "
                   "FicheirosRecebe.Tipo='0008' or FicheirosRecebe.Tipo='5000') ");

// Rows come in Codigo order, the dialect's no-lock hint placed between the table and the order
// clause.
QList<ControllerCycle::Entity> readEntities(db::Connection &conn) {
    QList<ControllerCycle::Entity> entities;
    db::Reader rows = conn.query(QStringLiteral("select Codigo, Contribuinte from ClientesBVX") +
                                 conn.dialect().noLock() + QStringLiteral("order by Codigo"));
    while (rows.next())
        entities.append({cycleColumnText(rows.value(0)), cycleColumnText(rows.value(1))});
    return entities;
}

} // namespace cycle

using cycle::textOf;

namespace {

// The cause of a cycle that waited too long for the database.
const QString kLockedLine = QStringLiteral("A base de dados está bloqueada por outro programa: "
                                           "o ciclo termina e repete-se no próximo");

} // namespace

// Null gives an empty string; dates and date-times become yyyy-MM-dd, and any other type its
// QVariant text.
QString cycleColumnText(const QVariant &value) {
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        // The day only: a time of day would break the order file's 8-digit date.
        return value.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    default: return value.toString();
    }
}

// The logging and event-pass lambdas capture sink by reference, so the sink must outlive the
// cycle.
ControllerCycle::ControllerCycle(OpenConnection open, ControllerClock &clock, ControllerSink &sink,
                                 const QString &decimalPoint)
    : m_open(open),
      m_clock(clock),
      m_sink(sink),
      m_operations(
          open, clock, [&sink](const QString &line) { sink.log(line); }, decimalPoint) {
    m_operations.setEventPass([&sink] { sink.letEventsRun(); });
    // The operations get the same lock wait that run gives the cycle's own connection.
    m_operations.setLockWait(m_lockWaitMs);
}

// TempoEnvio is rounded and clamped to -1..32767, then anything below 1 becomes 5: 2.6 gives 3,
// while 0.4 gives 0 and so 5. No connection, a non-finite value or an exception also give 5.
int ControllerCycle::readInterval() {
    int interval = 0;
    try {
        db::Connection conn;
        if (m_open(conn)) {
            const QString sql = QStringLiteral("select ") + conn.dialect().top(1) +
                                QStringLiteral("TempoEnvio from ParamGeral") + conn.dialect().noLock() +
                                conn.dialect().limit(1);
            const double value = text::readNumber(textOf(conn.scalar(sql)));
            if (std::isfinite(value))
                interval = int(std::clamp(std::round(value), -1.0, 32767.0));
        }
    } catch (const std::exception &) {
        interval = 0;
    }
    return interval < 1 ? 5 : interval;
}

// The list is emptied first, so without a connection or after an exception it stays empty, which
// countWaiting takes as no receiver condition.
void ControllerCycle::loadReceivers() {
    m_receivers.clear();
    try {
        db::Connection conn;
        if (!m_open(conn))
            return;
        db::Reader rows = conn.query(QStringLiteral("select Codigo from ClientesBVX") + conn.dialect().noLock());
        while (rows.next())
            m_receivers.append(textOf(rows.value(0)));
    } catch (const std::exception &) {
        // As without a connection: the count covers every receiver.
        m_receivers.clear();
    }
}

// One placeholder per receiver, with values in the same order: two receivers add " and
// (FicheirosRecebe.Receptor=? or FicheirosRecebe.Receptor=?) ".
int ControllerCycle::countWaiting(db::Connection &conn) const {
    QString where = QStringLiteral(" and FicheirosRecebe.Processada='N' ") + cycle::kTypeFilter;
    QVariantList values;
    if (!m_receivers.isEmpty()) {
        where += QStringLiteral(" and (");
        for (qsizetype i = 0; i < m_receivers.size(); ++i) {
            where += i == 0 ? QStringLiteral("FicheirosRecebe.Receptor=?")
                            : QStringLiteral(" or FicheirosRecebe.Receptor=?");
            values.append(m_receivers.at(i));
        }
        where += QStringLiteral(") ");
    }
    QString column = QStringLiteral("NumRegisto");
    return Gerex::ContaRegistos_lng(QStringLiteral("FicheirosRecebe"), column, where, conn, QString(), false, values);
}

ControllerCycle::Outcome ControllerCycle::run() {
    db::Connection conn;
    bool opened = false;
    try {
        opened = m_open(conn);
    } catch (const std::exception &e) {
        log::warning(zpController(),
                     QStringLiteral("the cycle's connection failed: ") + QString::fromLocal8Bit(e.what()));
        opened = false;
    }
    if (!opened)
        return Outcome::NoConnection;
    QString failure, detail;
    try {
        // Another program's lock is waited for a short while only, the
        // window's events running meanwhile.
        conn.setLockWait(m_lockWaitMs, [this] { m_sink.letEventsRun(); });
        // Nothing can be deciphered or enciphered without the pass phrase:
        // the cycle says why instead of leaving every message waiting
        // unexplained. Its key is scheduled once for the whole cycle.
        const Tessun::KeyScope key;
        // Each cycle walks its folders afresh: one mounted or swapped since
        // is seen as it is now.
        struct Folders {
            // The destructor forgets the folders however the block is left, exceptions included;
            // the call below forgets them at the start too.
            orderfiles::ControllerInstance &instance;
            ~Folders() { instance.forgetFolders(); }
        } folders{m_operations.instance()};
        folders.instance.forgetFolders();
        // The claims and placed records belong to one cycle and are emptied before recovery.
        m_claimed.clear();
        m_placedRecords.clear();
        recover(conn);
        // Only the receive phase depends on the count; cleaning and the supplier phase run even
        // when nothing waits.
        const int waiting = countWaiting(conn);
        if (waiting > 0)
            receivePhase(conn, waiting);
        cleanStaging(conn);
        supplierPhase(conn);
        conn.close();
        return Outcome::Completed;
    } catch (const db::DatabaseError &e) {
        failure = e.description();
        // A time-out returns here with the lock line; any other database error goes on to the
        // common report with its description and no detail.
        if (db::isTimeOut(e)) {
            m_sink.progressFinished();
            m_sink.log(attentionLogLine(kLockedLine));
            log::warning(zpController(), QStringLiteral("cycle ended waiting for the database: ") + failure);
            return Outcome::Failed;
        }
    } catch (const Error &e) {
        failure = e.description();
        detail = e.detail();
    } catch (const std::exception &e) {
        // An unexpected exception shows generic text in the window, its what() going to the
        // program's log as the detail.
        failure = errors::unexpectedText(QString());
        detail = QString::fromLocal8Bit(e.what());
    }
    // Portuguese in the window's log, the system's details in the program's.
    m_sink.progressFinished();
    m_sink.log(attentionLogLine(failure));
    log::warning(zpController(), QStringLiteral("cycle ended by an error: ") + errors::withDetail(failure, detail));
    return Outcome::Failed;
}

void ControllerCycle::reportMessage(qint64 key, const QString &entity, const QString &emissor,
                                    const QString &recebidaData, const QString &reason) {
    // The key is recorded only when a reason is given, so a later call with a reason still logs.
    if (reason.isEmpty() || m_reportedMessages.contains(key))
        return;
    m_reportedMessages.insert(key);
    log::warning(zpController(), QStringLiteral("message %1 received %2 for entity %3 from %4 waits: %5")
                                     .arg(QString::number(key), recebidaData, entity, emissor, reason));
}

void ControllerCycle::reportWaitingForReader(qint64 key, const QString &entity, const QString &emissor,
                                             const QString &recebidaData, const fs::Folder &dir, const QString &name) {
    // Once per file: a backlog for one fixed name is one condition.
    const QString condition = QStringLiteral("reader:") + orderfiles::ControllerInstance::fileKey(dir, name);
    if (m_reportedFiles.contains(condition))
        return;
    m_reportedFiles.insert(condition);
    reportMessage(
        key, entity, emissor, recebidaData,
        QStringLiteral("its file \"%1\" still waits for its reader").arg(fs::escapedName(dir.filePath(name))));
}

void ControllerCycle::reportFolder(const QString &folder, const QString &reason) {
    // Folder keys take a "folder:" prefix in the shared set.
    if (reason.isEmpty() || m_reportedFiles.contains(QStringLiteral("folder:") + folder))
        return;
    m_reportedFiles.insert(QStringLiteral("folder:") + folder);
    log::warning(zpController(), reason + QStringLiteral(": nothing is written, taken or deleted there"));
}

// The plain path is the key here; the Folder overload uses fileKey instead, and both show the
// escaped path.
void ControllerCycle::reportFile(const QString &path, const QString &what, const QString &reason) {
    reportFileOnce(path, fs::escapedName(path), what, reason);
}

void ControllerCycle::reportFile(const fs::Folder &dir, const QString &name, const QString &what,
                                 const QString &reason) {
    reportFileOnce(orderfiles::ControllerInstance::fileKey(dir, name), fs::escapedName(dir.filePath(name)), what,
                   reason);
}

void ControllerCycle::reportFileOnce(const QString &key, const QString &shownPath, const QString &what,
                                     const QString &reason) {
    // An empty reason records nothing, so a later call with a reason still logs.
    if (reason.isEmpty() || m_reportedFiles.contains(key))
        return;
    m_reportedFiles.insert(key);
    log::warning(zpController(), QStringLiteral("%1 \"%2\" stays: %3").arg(what, shownPath, reason));
}

} // namespace zp
