// Opening a connection and its session's settings.

#include "platform/db/connection.h"
#include "platform/db/connectioninternal.h"

#include "platform/core/log.h"
#include "platform/core/secret.h"
#include "platform/db/journalfold.h"
#include "platform/db/odbcapi.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>
#include <atomic>
#include <climits>
#include <utility>

namespace zp::db {

using namespace detail;

namespace {

std::atomic<quint64> g_connectionCounter{0};
// Sessions tried by one open before its failure is reported: a pool may
// hand back more than one spoiled session.
constexpr int kOpenAttempts = 3;

QString uniqueConnectionName() { return QStringLiteral("zpdb-%1").arg(++g_connectionCounter); }

} // namespace

Connection::Connection() : d(std::make_unique<Impl>()) {}

Connection::~Connection() {
    if (d)
        close();
}

Connection::Connection(Connection &&other) noexcept : d(std::move(other.d)) {}

Connection &Connection::operator=(Connection &&other) noexcept {
    if (this != &other) {
        if (d)
            close();
        d = std::move(other.d);
    }
    return *this;
}

namespace {

// A value the driver would cut at "};" could add attributes of its own.
void refuseUnquotable(const ConnectionOptions &options) {
    const Backend backend = backendOf(options.server);
    if (backend == Backend::Sqlite)
        return;
    const bool sqlLogin = options.authentication == Authentication::Sql;
    if (sqlLogin && (!canQuoteForOdbc(options.login) || !canQuoteForOdbc(options.password)))
        throw DatabaseError(errors::LoginFailed,
                            QStringLiteral("um deles contém \"};\", que o controlador ODBC não aceita"),
                            QStringLiteral("28000"));
    if (backend == Backend::SqlServer && (!canQuoteForOdbc(options.server) || !canQuoteForOdbc(options.database)))
        throw DatabaseError(errors::ConnectionFailed,
                            QStringLiteral("o servidor ou a base de dados contém \"};\", "
                                           "que o controlador ODBC não aceita"),
                            QStringLiteral("08001"));
}

} // namespace

void Connection::open(const ConnectionOptions &options) {
    if (!d)
        d = std::make_unique<Impl>();
    close();
    Session::resetFor(*this, options);
    refuseUnquotable(options);
    for (int attempt = 1;; ++attempt) {
        const QString name = uniqueConnectionName();
        QSqlError failure;
        if (!Session::openDriver(*this, name, options, failure))
            Session::failOpen(*this, name, failure);
        d->name = name;
        d->owner = QThread::currentThread();
        try {
            Session::setUpSession(*this);
            return;
        } catch (const DatabaseError &e) {
            const bool busy = conditionOf(e.sqlState()) == errors::DatabaseCondition::Busy;
            // A session that failed its own settings is not handed back to
            // a pool.
            d->broken = d->type == DatabaseType::SqlServer && !busy && e.nativeError() != kUnreadableTexts;
            close();
            if (e.nativeError() == kUnreadableTexts)
                throw;
            // A session unixODBC's pool handed back broken (FreeTDS after a
            // text it could not convert answers "Invalid cursor state"): it
            // was ended, and the pool drops it; the next one is tried, up to
            // a few.
            if (attempt >= kOpenAttempts || d->type != DatabaseType::SqlServer || isConnectionLost(e) || busy)
                throw Session::openFailure(e);
            log::warning(zpDb, QStringLiteral("The session was unusable; another one is opened: ") + e.description());
        }
    }
}

void Session::resetFor(Connection &c, const ConnectionOptions &options) {
    const auto &d = c.d;
    d->backend = backendOf(options.server);
    d->type = d->backend == Backend::Sqlite ? DatabaseType::Sqlite : DatabaseType::OtherOdbc;
    d->commandTimeout = options.commandTimeout;
    d->slicedDriverWait = false;
    d->broken = false;
    d->codePage = 0;
    wipe(d->secrets);
    d->secrets = secretsOf(options);
    wipe(d->opened.password);
    d->opened = options;
}

// Adds the Qt connection and opens it; false (with the failure, the Qt
// connection not yet removed) when it does not open.
bool Session::openDriver(Connection &c, const QString &name, const ConnectionOptions &options, QSqlError &failure) {
    const auto &d = c.d;
    const auto connectionString = [](const ConnectionOptions &o) { return odbcConnectionString(o); };
    QSqlDatabase db = QSqlDatabase::addDatabase(
        d->backend == Backend::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QODBC"), name);
    if (d->backend == Backend::Sqlite) {
        const QString path = options.server.mid(7);
        if (path.trimmed().isEmpty()) {
            failure = QSqlError(QString(), QStringLiteral("Falta o caminho da base de dados SQLite"),
                                QSqlError::ConnectionError, QStringLiteral("14"));
            return false;
        }
        const qint64 busyMs = options.commandTimeout > 0 ? qint64(options.commandTimeout) * 1000 : INT_MAX;
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(qMin<qint64>(busyMs, INT_MAX)));
    } else {
        db.setDatabaseName(qodbcDatabaseName(connectionString(options)));
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(qMax(0, options.connectionTimeout)));
    }
    if (!db.isValid()) {
        failure = QSqlError(QString(), QStringLiteral("Controlador da base de dados não disponível"),
                            QSqlError::ConnectionError);
        return false;
    }
    if (!db.open()) {
        failure = db.lastError();
        return false;
    }
    // A FreeTDS driver registered under a name and file that did not tell
    // it: opened again, our texts declared UTF-8 (the driver would read them
    // in the locale's character set).
    if (d->backend == Backend::Odbc && isFreeTdsDriverName(odbc::driverName(db.driver()->handle())) &&
        !declaresUtf8Client(odbcConnectionString(options))) {
        db.close();
        db.setDatabaseName(qodbcDatabaseName(withUtf8Client(connectionString(options))));
        if (!db.open()) {
            failure = db.lastError();
            return false;
        }
    }
    if (d->backend != Backend::Sqlite)
        d->type = databaseTypeFromDbmsName(odbc::dbmsName(db.driver()->handle()));
    d->slicedDriverWait = d->backend == Backend::Odbc && d->type == DatabaseType::Sqlite &&
                          leavesSqliteDriverWaitToUs(options.server.mid(5));
    return true;
}

void Session::failOpen(Connection &c, const QString &name, const QSqlError &failure) {
    const auto &d = c.d;
    QSqlDatabase::removeDatabase(name);
    const int native = nativeNumber(failure);
    const QString description = scrubbed(descriptionOf(failure), d->secrets);
    const QString state = openFailureState(d->backend, native, description);
    throw DatabaseError::fromDriver(mapErrorNumber(state, native), description, state, native);
}

// The session's settings, before any statement of the caller's.
void Session::setUpSession(Connection &c) {
    const auto &d = c.d;
    if (d->backend == Backend::Sqlite) {
        // Readers keep reading while another connection writes.
        c.query(QStringLiteral("PRAGMA journal_mode=WAL")).close();
    }
    if (d->type == DatabaseType::Sqlite) {
        // A commit survives a power cut: not left to the library's build
        // default, nor to the ODBC driver's (NORMAL), which in WAL mode
        // may take back the last commits.
        c.query(QStringLiteral("PRAGMA synchronous=FULL")).close();
        // The window's thread never copies the journal back: a large one
        // holds it for seconds (journalfold.h).
        if (core::onWindowThread())
            c.query(QStringLiteral("PRAGMA wal_autocheckpoint=0")).close();
    }
    // Long values whole: SQL Server sends at most its text size of a
    // text or (max) value, 4096 bytes unless the client sets it. In the
    // batch of the lock time-out: one round trip.
    // An index on a computed column takes writes only with ARITHABORT
    // on: the ODBC login sets the other options it needs, and ANSI
    // warnings imply this one except in a database at SQL Server 2000's
    // level.
    // A session unixODBC's pool hands back may still hold a
    // transaction: it is rolled back first, in the same batch.
    const QString longValues = c.dialect().longValueSetup();
    if (longValues.isEmpty())
        applyLockTimeout(c);
    else
        runSetting(c, QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION; ") + longValues +
                          QStringLiteral("; SET ARITHABORT ON; ") + lockTimeoutStatement(c));
    if (d->type == DatabaseType::SqlServer)
        d->codePage = readCodePage(c);
}

DatabaseError Session::openFailure(const DatabaseError &e) {
    // Another program's lock is not a failure to connect.
    if (conditionOf(e.sqlState()) == errors::DatabaseCondition::Busy)
        return e;
    // A file that is no database fails here, not at the open.
    if (e.driverText().isEmpty())
        return DatabaseError(errors::ConnectionFailed, e.description(), QStringLiteral("08001"), e.nativeError());
    return DatabaseError::fromDriver(mapErrorNumber(QStringLiteral("08001"), e.nativeError()), e.driverText(),
                                     QStringLiteral("08001"), e.nativeError());
}

bool Connection::onOwnThread() const { return !d || d->name.isEmpty() || d->owner == QThread::currentThread(); }

void Session::checkThread(const Connection &c) {
    if (!c.onOwnThread())
        throw DatabaseError(errors::ConnectionWrongThread);
}

// A session setting. On SQL Server it goes as a batch of its own: set in a
// prepared statement (a procedure call) it would end with that call. Its
// failure goes the way of a statement's (a lost connection noted).
void Session::runSetting(Connection &c, const QString &sql, bool noted) {
    const auto &d = c.d;
    if (d->type != DatabaseType::SqlServer) {
        runOnce(c, sql, {}).finish();
        return;
    }
    if (!c.isOpen())
        throw DatabaseError(errors::ObjectClosed);
    checkThread(c);
    QSqlQuery q(d->database());
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        QString state;
        int native = 0;
        odbc::statementDiagnostic(q.result()->handle(), state, native);
        const DatabaseError error = makeError(q.lastError(), state, d->type, d->secrets);
        if (noted)
            noteFailure(c, error);
        throw error;
    }
    q.finish();
}

void Session::reopen(Connection &c) {
    const ConnectionOptions again = c.options();
    const int lockWaitMs = c.d->lockWaitMs;
    const std::function<void()> whileWaiting = c.d->whileWaiting;
    try {
        c.close();
        c.open(again);
        c.setLockWait(lockWaitMs, whileWaiting);
    } catch (const Error &e) {
        // Closed: every later statement says so.
        log::warning(zpDb, QStringLiteral("The connection could not be opened again: ") + e.description());
        c.close();
    }
}

void Connection::foldJournal() noexcept {
    if (!isOpen() || d->type != DatabaseType::Sqlite || inTransaction())
        return;
    if (!onOwnThread()) {
        log::warning(zpDb, errors::description(errors::ConnectionWrongThread));
        return;
    }
    try {
        // At once: a reader or writer in the way leaves the rest to later.
        Session::runOnce(*this, QStringLiteral("PRAGMA busy_timeout = 0"), {}).finish();
        Session::runOnce(*this, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}).finish();
    } catch (const std::exception &e) {
        log::ignored(zpDb, QStringLiteral("folding the journal"), e);
    }
    try {
        Session::applyLockTimeout(*this);
    } catch (const std::exception &e) {
        log::ignored(zpDb, QStringLiteral("setting the lock wait again"), e);
    }
}

int Connection::lockWait() const { return d ? d->lockWaitMs : 0; }

ConnectionOptions Connection::options() const {
    ConnectionOptions options = d ? d->opened : ConnectionOptions();
    options.commandTimeout = commandTimeout();
    return options;
}

namespace {

// A window's connection leaves a large journal to a fold aside as it closes.
void leaveLargeJournalAside(Connection &conn) noexcept {
    if (conn.dialect().type() != DatabaseType::Sqlite || conn.inTransaction() || !core::onWindowThread())
        return;
    try {
        QString file;
        Reader databases = conn.query(QStringLiteral("PRAGMA database_list"));
        while (databases.next())
            if (databases.value(1).toString() == QLatin1String("main"))
                file = databases.value(2).toString();
        databases.close();
        foldAsideWhenLarge(file, conn.options());
    } catch (const std::exception &e) {
        log::debug(zpDb, QStringLiteral("journal left to its next fold: ") + QString::fromLocal8Bit(e.what()));
    }
}

} // namespace

void Connection::close() {
    if (!d || d->name.isEmpty())
        return;
    if (onOwnThread()) {
        rollback();
        leaveLargeJournalAside(*this);
    } else {
        log::warning(zpDb, errors::description(errors::ConnectionWrongThread) +
                               QStringLiteral(" (closed by another thread; its server ends the transaction)"));
    }
    {
        QSqlDatabase db = d->database();
        // A session left unusable, or whose transaction is not known to be
        // over, never goes back to unixODBC's pool as it is (the next open
        // would be handed its transaction and locks): the driver ends it
        // first, and the pool drops it as dead.
        if (db.isValid() && d->broken && d->backend != Backend::Sqlite && odbc::poolingOn() &&
            !odbc::endDriverSession(db.driver()->handle()))
            log::warning(zpDb, QStringLiteral("An unusable session could not be ended before it went back to the "
                                              "driver manager's pool"));
        if (db.isValid())
            db.close();
    }
    d->broken = false;
    QSqlDatabase::removeDatabase(d->name);
    d->name.clear();
}

bool Connection::isOpen() const { return d && !d->name.isEmpty(); }

const Dialect &Connection::dialect() const { return dialectFor(d ? d->type : DatabaseType::Sqlite); }

Backend Connection::backend() const { return d ? d->backend : Backend::Sqlite; }

int Connection::commandTimeout() const { return d ? d->commandTimeout : 0; }

void Connection::setCommandTimeout(int seconds) {
    if (!d)
        return;
    Session::checkThread(*this);
    d->commandTimeout = seconds;
    if (isOpen())
        Session::applyLockTimeout(*this);
}

QString Connection::connectionName() const { return d ? d->name : QString(); }

} // namespace zp::db
