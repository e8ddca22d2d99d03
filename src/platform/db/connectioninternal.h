#pragma once
// What the parts of db::Connection share; not for callers outside
// platform/db.

#include "platform/core/events.h"
#include "platform/core/secret.h"
#include "platform/db/connection.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <optional>

class QSqlError;

namespace zp::db {

namespace detail {

// A lock wait is cut into slices this long (the driver's own busy wait).
constexpr int kLockSliceMs = 50;
// Through the SQLite ODBC driver a locked statement waits the library's busy
// time-out and then the driver's own "Timeout" once more: half a slice each.
constexpr int kOdbcSliceMs = kLockSliceMs / 2;
constexpr int kSqliteBusy = 5;
// SQL Server: a lock not granted within the lock time-out; a transaction
// chosen as a deadlock's victim (and rolled back).
constexpr int kSqlServerLockTimeOut = 1222;
constexpr int kSqlServerDeadlock = 1205;
// FreeTDS: a text it cannot convert into the server's code page.
constexpr int kFreeTdsConversion = 2402;

// Connection strings (connectionstring.cpp).
bool startsWithNoCase(const QString &text, QLatin1String prefix);
// An ODBC connection string that reaches the SQLite ODBC driver and leaves
// that driver's lock wait to us.
bool leavesSqliteDriverWaitToUs(const QString &connectionString);
// The name QODBC is to be given for a connection string.
QString qodbcDatabaseName(const QString &connectionString);

// A driver's failures read (drivererrors.cpp).
// The password, and any written into an "odbc:" server text.
QStringList secretsOf(const ConnectionOptions &options);
// Keeps the secrets out of any text shown or logged.
QString scrubbed(const QString &text, const QStringList &secrets);
int nativeNumber(const QSqlError &e);
QString descriptionOf(const QSqlError &e);
// FreeTDS's numbers for a server that went away.
bool isConnectionLost(int native);
DatabaseError makeError(const QSqlError &e, QString sqlState, DatabaseType type, const QStringList &secrets);
// The SQLSTATE of a failed open.
QString openFailureState(Backend backend, int native, const QString &description);

// Every row of an ODBC statement's result read into memory, SQL Server's
// texts whole (longtexts.cpp).
QList<QVariantList> readRowsWhole(QSqlQuery &query, int columns, DatabaseType type);

} // namespace detail

struct Connection::Impl {
    QString name; // "" while closed
    Backend backend = Backend::Sqlite;
    DatabaseType type = DatabaseType::Sqlite;
    int commandTimeout = 120;
    bool inTransaction = false;
    // SQL Server ended the open transaction (a deadlock's victim, a commit
    // answered 3902): its failure, raised again until the transaction ends.
    std::optional<DatabaseError> transactionEnded;
    // A failure left the session unusable (FreeTDS after a text it could not
    // convert): it is opened again before its next use.
    bool broken = false;
    // Held from a transaction's begin to its end: no window event pass then.
    std::optional<ui::EventPassBlock> eventBlock;
    int lockWaitMs = 0; // 0: the command time-out applies
    // The SQLite ODBC driver was given a one-slice "Timeout": every lock wait
    // is sliced here, up to the lock wait or else the command time-out.
    bool slicedDriverWait = false;
    std::function<void()> whileWaiting;
    QThread *owner = nullptr; // the thread that opened it
    QStringList secrets;      // only to keep them out of error texts
    ConnectionOptions opened; // as opened (password wiped with it)

    ~Impl() {
        wipe(secrets);
        wipe(opened.password);
    }

    QSqlDatabase database() const { return QSqlDatabase::database(name, false); }
};

} // namespace zp::db
