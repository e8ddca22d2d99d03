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
// The open refused: the driver would change the bytes of the database's
// texts (a UTF-8 collation read through an older TDS version).
constexpr int kUnreadableTexts = -65001;
// SQL Server: a commit or rollback that found no transaction open.
constexpr int kSqlServerNoCommit = 3902;
constexpr int kSqlServerNoRollback = 3903;

// Connection strings (connectionstring.cpp).
bool startsWithNoCase(const QString &text, QLatin1String prefix);
// An ODBC connection string that reaches the SQLite ODBC driver and leaves
// that driver's lock wait to us.
bool leavesSqliteDriverWaitToUs(const QString &connectionString);
// The name QODBC is to be given for a connection string.
QString qodbcDatabaseName(const QString &connectionString);
// The FreeTDS driver, by the file name the driver reports of itself.
bool isFreeTdsDriverName(const QString &driverName);
// A connection string (as odbcConnectionString builds it) that declares our
// texts UTF-8 to the FreeTDS driver, and one made to.
bool declaresUtf8Client(const QString &connectionString);
QString withUtf8Client(const QString &connectionString);

// A driver's failures read (drivererrors.cpp).
// The password, and any written into an "odbc:" server text.
QStringList secretsOf(const ConnectionOptions &options);
// Keeps the secrets out of any text shown or logged.
QString scrubbed(const QString &text, const QStringList &secrets);
int nativeNumber(const QSqlError &e);
QString descriptionOf(const QSqlError &e);
// FreeTDS's numbers for a server that went away.
bool isConnectionLost(int native);
// A failure that lost the connection (read as 08S01 on SQL Server).
bool isConnectionLost(const DatabaseError &error);
DatabaseError makeError(const QSqlError &e, QString sqlState, DatabaseType type, const QStringList &secrets);
// The SQLSTATE of a failed open.
QString openFailureState(Backend backend, int native, const QString &description);

// Every row of an ODBC statement's result read into memory, SQL Server's
// texts whole (longtexts.cpp).
QList<QVariantList> readRowsWhole(QSqlQuery &query, int columns, DatabaseType type);

// The private steps of a Connection, in the files that share them.
struct Session {
    // connection.cpp
    static void resetFor(Connection &c, const ConnectionOptions &options);
    static bool openDriver(Connection &c, const QString &name, const ConnectionOptions &options, QSqlError &failure);
    [[noreturn]] static void failOpen(Connection &c, const QString &name, const QSqlError &failure);
    // The session's settings (throws the statement's failure as it is).
    static void setUpSession(Connection &c);
    // A failure of the session's settings as the open reports it.
    static DatabaseError openFailure(const DatabaseError &e);
    // Throws (ConnectionWrongThread) unless the thread that opened the
    // connection uses it.
    static void checkThread(const Connection &c);
    // A session setting or transaction batch, the driver's failure read as
    // a statement's and noted as one (unless the caller notes it).
    static void runSetting(Connection &c, const QString &sql, bool noted = true);
    // Closes and opens again with the same options and lock wait; closed
    // when that fails.
    static void reopen(Connection &c);

    // lockwaits.cpp
    static QString lockTimeoutStatement(const Connection &c);
    static void applyLockTimeout(Connection &c);
    static bool slicesLockWaits(const Connection &c);
    static void retryWhileLocked(Connection &c, const std::function<void()> &attempt);
    // attempt, retried while locked where the lock wait is sliced; a failure
    // is noted (a transaction the server ended) before it is thrown on.
    static void runWithLockWait(Connection &c, const std::function<void()> &attempt);
    // Runs the statement and hands it to take, both inside the lock-wait
    // retry: what take reads is read again on a retry.
    static void run(Connection &c, const QString &sql, const QVariantList &values,
                    const std::function<void(QSqlQuery &)> &take);

    // statements.cpp
    static QSqlQuery runOnce(Connection &c, const QString &sql, const QVariantList &values);
    // Refuses a text value the database's code page cannot hold, before the
    // driver binds it (SQL Server, when the code page is known).
    static void refuseUnstorableTexts(const Connection &c, const QVariantList &values);

    // transactions.cpp
    // A failure on SQL Server: a lost connection is marked for opening
    // again; inside a transaction the server is asked whether it still
    // holds it.
    static void noteFailure(Connection &c, const DatabaseError &error);
    static void refuseWhenTransactionEnded(const Connection &c);
};

// The code page the driver converts the open SQL Server database's texts to
// (0: unknown, logged): the database collation's, read as the server gives
// it; under a UTF-8 collation 65001 where the driver carries UTF-8, or the
// closest collation's where the server sends that one. Throws when the
// driver would change the texts' bytes, or when the connection was lost.
int readCodePage(Connection &c);
// False when a text holds a character the code page has no place for; true
// also when the code page is not one known here.
bool fitsCodePage(const QString &text, int codePage);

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
    // A failure left the session unusable (lost, a rollback that failed,
    // FreeTDS after a text it could not convert, a transaction whose end is
    // not known): it is opened again before its next use, and ended rather
    // than handed to a pool.
    bool broken = false;
    // The code page varchar texts are converted to (SQL Server; 0: unknown).
    int codePage = 0;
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
