// Transactions.
//
// On SQL Server the layer drives transactions with batches of its own, the
// driver left in autocommit: a transaction the server ended itself (a
// deadlock's victim, a commit or rollback answered 3902/3903) then leaves no
// state in the driver or in Qt's plugin that would take it for one still
// open, and every transaction begins with a BEGIN the server sees. Once the
// server ended a transaction, its statements are refused until the caller
// ends it: none of them may commit on its own.

#include "platform/db/connection.h"
#include "platform/db/connectioninternal.h"

#include "platform/core/log.h"

#include <QSqlError>

namespace zp::db {

using namespace detail;

namespace {

const QString kBegin = QStringLiteral("BEGIN TRANSACTION");
const QString kCommit = QStringLiteral("COMMIT TRANSACTION");
const QString kRollback = QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION");

// SQL Server: a commit or rollback that found no transaction open.
constexpr int kSqlServerNoCommit = 3902;
constexpr int kSqlServerNoRollback = 3903;

} // namespace

void Connection::beginTransaction() {
    if (!isOpen())
        throw DatabaseError(errors::ObjectClosed);
    checkThread();
    if (d->inTransaction)
        throw DatabaseError(errors::TransactionAlreadyOpen);
    if (d->broken)
        reopen();
    if (!isOpen())
        throw DatabaseError(errors::ObjectClosed);
    if (d->backend == Backend::Sqlite) {
        // Takes the write lock at once, so the busy time-out applies here and
        // two writers never deadlock on a lock upgrade.
        execute(QStringLiteral("BEGIN IMMEDIATE"));
    } else if (d->type == DatabaseType::SqlServer) {
        runSetting(kBegin);
    } else {
        QSqlDatabase db = d->database();
        if (!db.transaction())
            throw makeError(db.lastError(), QString(), d->type, d->secrets);
    }
    d->inTransaction = true;
    d->transactionEnded.reset();
    d->eventBlock.emplace();
}

void Connection::commit() {
    if (!isOpen() || !d->inTransaction)
        throw DatabaseError(errors::NoTransaction);
    checkThread();
    refuseWhenTransactionEnded();
    if (d->backend == Backend::Sqlite) {
        execute(QStringLiteral("COMMIT"));
    } else {
        // A commit that finds readers in the way stays open and is tried again.
        QSqlDatabase db = d->database();
        const auto attempt = [&] {
            if (d->type == DatabaseType::SqlServer)
                runSetting(kCommit);
            else if (!db.commit())
                throw makeError(db.lastError(), QString(), d->type, d->secrets);
        };
        runWithLockWait(attempt);
    }
    d->inTransaction = false;
    d->eventBlock.reset();
}

void Connection::rollback() {
    if (!isOpen() || !d->inTransaction)
        return;
    checkThread();
    d->inTransaction = false;
    d->transactionEnded.reset();
    d->eventBlock.reset();
    if (d->backend == Backend::Sqlite) {
        try {
            execute(QStringLiteral("ROLLBACK"));
        } catch (const DatabaseError &) {
            // SQLite already rolled back (the failure that led here did it).
        }
        return;
    }
    if (d->type == DatabaseType::SqlServer) {
        if (d->broken) {
            reopen(); // the server ends the old session's transaction
            return;
        }
        try {
            runSetting(kRollback);
        } catch (const DatabaseError &e) {
            // What the server holds is unknown: a new session, and the
            // server ends the old one's transaction with it.
            log::warning(zpDb,
                         QStringLiteral("Rolling back failed; the connection is opened again: ") + e.description());
            reopen();
        }
        return;
    }
    QSqlDatabase db = d->database();
    if (!db.rollback())
        log::warning(zpDb, QStringLiteral("Rolling back failed: ") +
                               makeError(db.lastError(), QString(), d->type, d->secrets).description());
}

bool Connection::inTransaction() const { return d && d->inTransaction; }

void Connection::noteFailure(const DatabaseError &error) {
    if (!d || d->type != DatabaseType::SqlServer)
        return;
    const int native = error.nativeError();
    if (native == kFreeTdsConversion || isConnectionLost(native))
        d->broken = true;
    if (!d->inTransaction || d->transactionEnded)
        return;
    if (native == kSqlServerDeadlock || native == kSqlServerNoCommit || native == kSqlServerNoRollback || d->broken)
        d->transactionEnded = error;
}

void Connection::refuseWhenTransactionEnded() const {
    if (d && d->inTransaction && d->transactionEnded)
        throw *d->transactionEnded;
}

void Connection::reopen() {
    const ConnectionOptions again = options();
    const int lockWaitMs = d->lockWaitMs;
    const std::function<void()> whileWaiting = d->whileWaiting;
    try {
        close();
        open(again);
        setLockWait(lockWaitMs, whileWaiting);
    } catch (const Error &e) {
        // Closed: every later statement says so.
        log::warning(zpDb, QStringLiteral("The connection could not be opened again: ") + e.description());
        close();
    }
}

// --------------------------------------------------------------- Transaction

Transaction::Transaction(Connection &conn) : m_conn(conn) { m_conn.beginTransaction(); }

Transaction::~Transaction() {
    if (m_done)
        return;
    try {
        m_conn.rollback();
    } catch (const Error &e) {
        log::ignored(zpDb, QStringLiteral("rolling back a transaction"), e);
    }
}

void Transaction::commit() {
    m_conn.commit();
    m_done = true;
}

} // namespace zp::db
