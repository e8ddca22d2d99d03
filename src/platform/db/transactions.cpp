// Transactions.

#include "platform/db/connection.h"
#include "platform/db/connectioninternal.h"

#include <QSqlError>

namespace zp::db {

using namespace detail;

void Connection::beginTransaction() {
    if (!isOpen())
        throw DatabaseError(errors::ObjectClosed, QStringLiteral("A ligação à base de dados não está aberta"),
                            QString(), 0);
    checkThread();
    if (d->inTransaction)
        throw DatabaseError(errors::TransactionAlreadyOpen, QStringLiteral("Já existe uma transacção aberta"),
                            QString(), 0);
    if (d->backend == Backend::Sqlite) {
        // Takes the write lock at once, so the busy time-out applies here and
        // two writers never deadlock on a lock upgrade.
        execute(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        QSqlDatabase db = d->database();
        if (!db.transaction())
            throw makeError(db.lastError(), QString(), d->type, d->secrets);
    }
    d->inTransaction = true;
    d->eventBlock.emplace();
}

void Connection::commit() {
    if (!isOpen() || !d->inTransaction)
        throw DatabaseError(errors::NoTransaction, errors::description(errors::NoTransaction), QString(), 0);
    checkThread();
    if (d->backend == Backend::Sqlite) {
        execute(QStringLiteral("COMMIT"));
    } else {
        // A commit that finds readers in the way stays open and is tried again.
        QSqlDatabase db = d->database();
        const auto attempt = [&] {
            if (!db.commit())
                throw makeError(db.lastError(), QString(), d->type, d->secrets);
        };
        if (slicesLockWaits())
            retryWhileLocked(attempt);
        else
            attempt();
    }
    d->inTransaction = false;
    d->eventBlock.reset();
}

void Connection::rollback() {
    if (!isOpen() || !d->inTransaction)
        return;
    checkThread();
    d->inTransaction = false;
    d->eventBlock.reset();
    if (d->backend == Backend::Sqlite) {
        try {
            execute(QStringLiteral("ROLLBACK"));
        } catch (const DatabaseError &) {
            // SQLite already rolled back (the failure that led here did it).
        }
    } else {
        QSqlDatabase db = d->database();
        db.rollback();
    }
}

bool Connection::inTransaction() const { return d && d->inTransaction; }

// --------------------------------------------------------------- Transaction

Transaction::Transaction(Connection &conn) : m_conn(conn) { m_conn.beginTransaction(); }

Transaction::~Transaction() {
    if (!m_done)
        m_conn.rollback();
}

void Transaction::commit() {
    m_conn.commit();
    m_done = true;
}

} // namespace zp::db
