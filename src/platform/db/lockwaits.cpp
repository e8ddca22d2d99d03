// Lock waits: another program's lock waited out slice after slice, the
// caller's events running in between.

#include "platform/db/connection.h"
#include "platform/db/connectioninternal.h"

#include <QElapsedTimer>
#include <algorithm>
#include <climits>

namespace zp::db {

using namespace detail;

QString Session::lockTimeoutStatement(const Connection &c) {
    const auto &d = c.d;
    if (!slicesLockWaits(c))
        return c.dialect().lockTimeout(int(qMin<qint64>(qint64(qMax(0, d->commandTimeout)) * 1000, INT_MAX)));
    if (d->type == DatabaseType::SqlServer)
        return c.dialect().lockTimeout(kLockSliceMs);
    return QStringLiteral("PRAGMA busy_timeout = %1").arg(d->slicedDriverWait ? kOdbcSliceMs : kLockSliceMs);
}

void Session::applyLockTimeout(Connection &c) {
    const QString sql = lockTimeoutStatement(c);
    if (!sql.isEmpty())
        runSetting(c, sql);
}

// The embedded driver's busy wait and SQL Server's lock wait are cut into
// slices while a lock wait is set; the SQLite ODBC driver's whenever it was
// given a one-slice wait at the open (a wait it keeps beyond any later
// setting).
bool Session::slicesLockWaits(const Connection &c) {
    const auto &d = c.d;
    return d && (((d->backend == Backend::Sqlite || d->type == DatabaseType::SqlServer) && d->lockWaitMs > 0) ||
                 d->slicedDriverWait);
}

void Session::retryWhileLocked(Connection &c, const std::function<void()> &attempt) {
    const auto &d = c.d;
    // Another program's lock: tried again slice after slice until the wait
    // is over, the caller's events running in between (with a lock wait
    // set). At least one call back and one more try, however slow the slice.
    // No lock wait set: the command time-out bounds the wait (0: none).
    const qint64 limit = d->lockWaitMs > 0       ? qint64(d->lockWaitMs)
                         : d->commandTimeout > 0 ? qint64(d->commandTimeout) * 1000
                                                 : -1;
    QElapsedTimer waited;
    waited.start();
    bool calledBack = false;
    for (;;) {
        try {
            attempt();
            return;
        } catch (const DatabaseError &e) {
            // Only another connection's lock (SQLITE_BUSY, SQL Server's lock
            // time-out) goes away by waiting; a deadlock's victim was rolled
            // back.
            const bool locked = e.nativeError() == kSqliteBusy ||
                                (d->type == DatabaseType::SqlServer && e.nativeError() == kSqlServerLockTimeOut);
            if (!isTimeOut(e) || !locked || (calledBack && limit >= 0 && waited.elapsed() >= limit))
                throw;
            if (d->lockWaitMs > 0 && d->whileWaiting)
                d->whileWaiting();
            calledBack = true;
        }
    }
}

void Connection::setLockWait(int milliseconds, std::function<void()> whileWaiting) {
    if (!d)
        return;
    Session::checkThread(*this);
    d->lockWaitMs = std::max(0, milliseconds);
    d->whileWaiting = std::move(whileWaiting);
    if (isOpen())
        Session::applyLockTimeout(*this);
}

void Session::run(Connection &c, const QString &sql, const QVariantList &values,
                  const std::function<void(QSqlQuery &)> &take) {
    const auto &d = c.d;
    if (c.isOpen())
        checkThread(c); // before a broken session is opened again
    if (d && d->broken && !d->inTransaction)
        reopen(c);
    refuseWhenTransactionEnded(c);
    // Nothing reaches the driver that it could not convert.
    refuseUnstorableTexts(c, values);
    const auto attempt = [&] {
        QSqlQuery q = runOnce(c, sql, values);
        take(q);
    };
    runWithLockWait(c, attempt);
}

void Session::runWithLockWait(Connection &c, const std::function<void()> &attempt) {
    try {
        if (slicesLockWaits(c))
            retryWhileLocked(c, attempt);
        else
            attempt();
    } catch (const DatabaseError &e) {
        noteFailure(c, e);
        throw;
    }
}

bool isTimeOut(const DatabaseError &error) {
    return error.sqlState() == QLatin1String("HYT00") || error.sqlState() == QLatin1String("40001");
}

} // namespace zp::db
