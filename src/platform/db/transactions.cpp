// Transactions.
//
// On SQL Server the layer drives transactions with batches of its own, the
// driver left in autocommit: a transaction the server ended itself (a
// deadlock's victim, a batch-aborting error, a trigger's rollback, a commit
// or rollback answered 3902/3903) then leaves no state in the driver or in
// Qt's plugin that would take it for one still open. Each batch reads the
// server's own count (@@TRANCOUNT): a transaction begins where the session
// holds none, whatever a pooled session came back with, and a commit that
// leaves one open fails. Once the server ended a transaction, its statements
// are refused until the caller ends it: none of them may commit on its own.

#include "platform/db/connection.h"
#include "platform/db/connectioninternal.h"

#include "platform/core/log.h"
#include "platform/db/odbcapi.h"

#include <QSqlError>
#include <QSqlResult>
#include <optional>

namespace zp::db {

using namespace detail;

namespace {

const QString kBegin = QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION; BEGIN TRANSACTION");
// The text of the error raised when the commit left a transaction open.
const QString kStillOpen = QStringLiteral("COMMIT TRANSACTION left a transaction open");
const QString kCommit = QStringLiteral("COMMIT TRANSACTION; IF @@TRANCOUNT > 0 RAISERROR('%1', 16, 1)").arg(kStillOpen);
const QString kRollback = QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION");
const QString kCount = QStringLiteral("SELECT @@TRANCOUNT");

// The SQLSTATE of a commit that did not end the transaction.
const QString kInvalidTransactionState = QStringLiteral("25000");

// The failure of our own COMMIT batch: read as a failed commit.
DatabaseError failedCommit(const DatabaseError &e) {
    const bool noneOpen = e.nativeError() == kSqlServerNoCommit;
    if (!noneOpen && !e.driverText().contains(kStillOpen))
        return e;
    const QString state = e.sqlState().isEmpty() || !noneOpen ? kInvalidTransactionState : e.sqlState();
    return DatabaseError::describedFromDriver(
        e.nativeError(), errors::withDetail(QStringLiteral("A transacção não foi confirmada"), e.driverText()),
        e.driverText(), state, e.nativeError());
}

} // namespace

void Connection::beginTransaction() {
    if (!isOpen())
        throw DatabaseError(errors::ObjectClosed);
    Session::checkThread(*this);
    if (d->inTransaction)
        throw DatabaseError(errors::TransactionAlreadyOpen);
    if (d->broken)
        Session::reopen(*this);
    if (!isOpen())
        throw DatabaseError(errors::ObjectClosed);
    if (d->backend == Backend::Sqlite) {
        // Takes the write lock at once, so the busy time-out applies here and
        // two writers never deadlock on a lock upgrade.
        execute(QStringLiteral("BEGIN IMMEDIATE"));
    } else if (d->type == DatabaseType::SqlServer) {
        Session::runSetting(*this, kBegin);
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
    Session::checkThread(*this);
    Session::refuseWhenTransactionEnded(*this);
    if (d->backend == Backend::Sqlite) {
        execute(QStringLiteral("COMMIT"));
    } else {
        // A commit that finds readers in the way stays open and is tried again.
        QSqlDatabase db = d->database();
        const auto attempt = [&] {
            if (d->type != DatabaseType::SqlServer) {
                if (!db.commit())
                    throw makeError(db.lastError(), QString(), d->type, d->secrets);
                return;
            }
            try {
                Session::runSetting(*this, kCommit, false); // noted below, once
            } catch (const DatabaseError &e) {
                throw failedCommit(e);
            }
        };
        Session::runWithLockWait(*this, attempt);
    }
    d->inTransaction = false;
    d->eventBlock.reset();
}

void Connection::rollback() {
    if (!isOpen() || !d->inTransaction)
        return;
    Session::checkThread(*this);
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
        // A lost session is not logged into again here: its next use does
        // it, on a session whose first batch ends any transaction.
        if (d->broken)
            return;
        try {
            Session::runSetting(*this, kRollback);
        } catch (const DatabaseError &e) {
            log::warning(zpDb, QStringLiteral("Rolling back failed; the connection is opened again before its next "
                                              "use: ") +
                                   e.description());
            d->broken = true;
        }
        return;
    }
    QSqlDatabase db = d->database();
    if (!db.rollback())
        log::warning(zpDb, QStringLiteral("Rolling back failed: ") +
                               makeError(db.lastError(), QString(), d->type, d->secrets).description());
}

bool Connection::inTransaction() const { return d && d->inTransaction; }

namespace {

// The question's own time-out: a server that answered the statement answers
// it at once.
constexpr int kCountTimeOutSeconds = 5;

// SQL Server's answer on whether the session still holds a transaction;
// nothing when it could not be asked (failure: why).
std::optional<bool> serverHoldsTransaction(QSqlDatabase db, const QStringList &secrets, DatabaseError &failure) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const auto failed = [&]() -> std::optional<bool> {
        QString state;
        int native = 0;
        odbc::statementDiagnostic(q.result()->handle(), state, native);
        failure = makeError(q.lastError(), state, DatabaseType::SqlServer, secrets);
        return std::nullopt;
    };
    if (!q.prepare(kCount))
        return failed();
    odbc::setQueryTimeout(q.result()->handle(), kCountTimeOutSeconds);
    if (!q.exec() || !q.next())
        return failed();
    bool ok = false;
    const int count = q.value(0).toInt(&ok);
    if (!ok)
        return failed();
    return count > 0;
}

} // namespace

void Session::noteFailure(Connection &c, const DatabaseError &error) {
    const auto &d = c.d;
    if (!d || d->type != DatabaseType::SqlServer)
        return;
    const int native = error.nativeError();
    const bool lost = isConnectionLost(error);
    if (native == kFreeTdsConversion || lost)
        d->broken = true;
    if (!d->inTransaction || d->transactionEnded)
        return;
    if (d->broken || native == kSqlServerDeadlock || native == kSqlServerNoCommit || native == kSqlServerNoRollback) {
        d->transactionEnded = error;
        return;
    }
    DatabaseError failure(errors::ConnectionFailed);
    const std::optional<bool> holds = serverHoldsTransaction(d->database(), d->secrets, failure);
    if (holds == true)
        return;
    if (holds == false) {
        d->transactionEnded = error;
        return;
    }
    // Not answered (gone, or silent past the question's time-out): the
    // connection is lost, and the transaction with it.
    log::warning(zpDb, QStringLiteral("The server did not say whether it still held the transaction: ") +
                           failure.description());
    d->broken = true;
    d->transactionEnded = isConnectionLost(failure)
                              ? failure
                              : DatabaseError::fromDriver(errnum::ConnectionFailed, failure.driverText(),
                                                          QStringLiteral("08S01"), failure.nativeError());
}

void Session::refuseWhenTransactionEnded(const Connection &c) {
    const auto &d = c.d;
    if (d && d->inTransaction && d->transactionEnded)
        throw *d->transactionEnded;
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
