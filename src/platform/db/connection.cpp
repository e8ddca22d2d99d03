#include "platform/db/connection.h"

#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/core/secret.h"
#include "platform/db/journalfold.h"
#include "platform/db/odbcapi.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlResult>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <climits>
#include <optional>

namespace zp::db {

namespace {

std::atomic<quint64> g_connectionCounter{0};

constexpr int kNoCurrentRecord = errors::NoCurrentRecord;
constexpr int kFieldNotFound = errors::FieldNotFound;
constexpr int kTransactionAlreadyOpen = errors::TransactionAlreadyOpen;
constexpr int kNotOpen = errors::ObjectClosed;

const QLatin1String kTdsVersion("7.3");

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

QString uniqueConnectionName() { return QStringLiteral("zpdb-%1").arg(++g_connectionCounter); }

// The password, and any written into an "odbc:" server text.
QStringList secretsOf(const ConnectionOptions &options) {
    QStringList secrets = log::passwordAttributeValues(options.server);
    if (!options.password.isEmpty())
        secrets.prepend(options.password);
    return secrets;
}

// Keeps the secrets out of any text shown or logged (the masking rule of
// platform/core/log.h).
QString scrubbed(const QString &text, const QStringList &secrets) {
    QString out = log::maskPasswordAttributes(text);
    for (const QString &secret : secrets)
        out = log::maskSecret(out, secret);
    return out;
}

int nativeNumber(const QSqlError &e) {
    bool ok = false;
    const int n = e.nativeErrorCode().trimmed().toInt(&ok);
    return ok ? n : 0;
}

QString descriptionOf(const QSqlError &e) {
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.driverText().trimmed();
    return text;
}

DatabaseError makeError(const QSqlError &e, QString sqlState, DatabaseType type, const QStringList &secrets) {
    int native = nativeNumber(e);
    if (type == DatabaseType::Sqlite)
        native &= 0xff; // the primary result code, as both SQLite paths give it
    const QString description = scrubbed(descriptionOf(e), secrets);
    if (type == DatabaseType::Sqlite &&
        (sqlState.isEmpty() || sqlState == QLatin1String("HY000") || sqlState == QLatin1String("S1000"))) {
        const QString refined = sqliteSqlState(native, description);
        if (!refined.isEmpty())
            sqlState = refined;
    }
    // Another program's lock, or a deadlock with it, read as the busy
    // condition whatever state the driver gave.
    if (type == DatabaseType::SqlServer && native == kSqlServerLockTimeOut)
        sqlState = QStringLiteral("HYT00");
    else if (type == DatabaseType::SqlServer && native == kSqlServerDeadlock)
        sqlState = QStringLiteral("40001");
    return DatabaseError::fromDriver(mapErrorNumber(sqlState, native), description, sqlState, native);
}

// The SQLSTATE of a failed open. QODBC frees the connection handle (and its
// diagnostics) when an open fails, so the state is read from the native
// number: SQL Server's login failures are 28000, a FreeTDS time-out HYT00,
// everything else a failure to connect.
QString openFailureState(Backend backend, int native, const QString &description) {
    if (backend == Backend::Sqlite) {
        const QString state = sqliteSqlState(native, description);
        return state.isEmpty() ? QStringLiteral("08001") : state;
    }
    switch (native) {
    case 18452:
    case 18456:
    case 18470:
    case 18486:
    case 18487:
    case 18488: return QStringLiteral("28000");
    case 20003: return QStringLiteral("HYT00");
    default: return QStringLiteral("08001");
    }
}

// QODBC binds a null of no type it knows as VARBINARY, which SQL Server
// will not put into a date, datetime2, float or text column; a text null
// goes into all but binary ones.
QVariant typedNull(const QVariant &value) {
    if (!value.isValid() || value.metaType() == QMetaType::fromType<std::nullptr_t>())
        return QVariant(QMetaType::fromType<QString>());
    return value;
}

bool startsWithNoCase(const QString &text, QLatin1String prefix) {
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

// An attribute's value in an ODBC connection string, braces taken off; ""
// when absent.
QString attributeValue(const QString &connectionString, const QString &key) {
    const QRegularExpression attribute(QStringLiteral("(?:^|;)\\s*") + QRegularExpression::escape(key) +
                                           QStringLiteral("\\s*=\\s*(\\{[^}]*\\}|[^;]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    QString value = attribute.match(connectionString).captured(1).trimmed();
    if (value.startsWith(u'{') && value.endsWith(u'}'))
        value = value.mid(1, value.size() - 2);
    return value;
}

bool hasAttribute(const QString &connectionString, const QString &key) {
    const QRegularExpression attribute(QStringLiteral("(?:^|;)\\s*") + QRegularExpression::escape(key) +
                                           QStringLiteral("\\s*="),
                                       QRegularExpression::CaseInsensitiveOption);
    return attribute.match(connectionString).hasMatch();
}

// A driver's name or file holds `mark`, directly or through the drivers'
// settings.
bool isDriver(const QString &driver, QLatin1String mark) {
    const auto named = [mark](const QString &text) { return text.contains(mark, Qt::CaseInsensitive); };
    return !driver.isEmpty() &&
           (named(driver) || named(odbc::profileString(driver, QStringLiteral("Driver"), "ODBCINST.INI")));
}

bool isSqliteDriver(const QString &driver) { return isDriver(driver, QLatin1String("sqlite")); }

// The data source an ODBC connection string names ("" for none): QODBC takes
// a first part without "=" for its name.
QString dataSourceOf(const QString &connectionString) {
    if (hasAttribute(connectionString, QStringLiteral("dsn")))
        return attributeValue(connectionString, QStringLiteral("dsn"));
    const QString first = connectionString.section(u';', 0, 0);
    return first.contains(u'=') ? QString() : first.trimmed();
}

// The driver an ODBC connection string reaches, named in it or in its data
// source's settings ("" when unknown).
QString driverOf(const QString &connectionString) {
    if (hasAttribute(connectionString, QStringLiteral("driver")))
        return attributeValue(connectionString, QStringLiteral("driver"));
    const QString dsn = dataSourceOf(connectionString);
    return dsn.isEmpty() ? QString() : odbc::profileString(dsn, QStringLiteral("Driver"), "ODBC.INI");
}

// An ODBC connection string that reaches the FreeTDS driver and leaves its
// client character set to the process locale (neither the string nor the
// data source sets one).
bool leavesFreeTdsCharsetToLocale(const QString &connectionString) {
    if (hasAttribute(connectionString, QStringLiteral("clientcharset")))
        return false;
    const QString dsn = dataSourceOf(connectionString);
    if (!dsn.isEmpty() && !odbc::profileString(dsn, QStringLiteral("ClientCharset"), "ODBC.INI").isEmpty())
        return false;
    const QString driver = driverOf(connectionString);
    return isDriver(driver, QLatin1String("freetds")) || isDriver(driver, QLatin1String("tdsodbc"));
}

// An ODBC connection string that reaches the SQLite ODBC driver, named in it
// or in its data source's settings, and leaves that driver's lock wait
// ("Timeout", milliseconds) to us: neither the string nor the data source
// sets it.
bool leavesSqliteDriverWaitToUs(const QString &connectionString) {
    if (hasAttribute(connectionString, QStringLiteral("timeout")))
        return false;
    if (hasAttribute(connectionString, QStringLiteral("driver")))
        return isSqliteDriver(attributeValue(connectionString, QStringLiteral("driver")));
    const QString dsn = dataSourceOf(connectionString);
    if (dsn.isEmpty() || !odbc::profileString(dsn, QStringLiteral("Timeout"), "ODBC.INI").isEmpty())
        return false;
    return isSqliteDriver(odbc::profileString(dsn, QStringLiteral("Driver"), "ODBC.INI"));
}

// QODBC prefixes "DSN=" to a name that holds neither "DRIVER=" nor "SERVER="
// (nor ".dsn"); hand it such a string without its own "DSN=".
QString qodbcDatabaseName(const QString &connectionString) {
    const bool usedAsIs = connectionString.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive) ||
                          connectionString.contains(QLatin1String("SERVER="), Qt::CaseInsensitive) ||
                          connectionString.contains(QLatin1String(".dsn"), Qt::CaseInsensitive);
    if (!usedAsIs && startsWithNoCase(connectionString, QLatin1String("DSN=")))
        return connectionString.mid(4);
    return connectionString;
}

} // namespace

Backend backendOf(const QString &server) {
    if (startsWithNoCase(server, QLatin1String("sqlite:")))
        return Backend::Sqlite;
    if (startsWithNoCase(server, QLatin1String("odbc:")))
        return Backend::Odbc;
    return Backend::SqlServer;
}

QString odbcQuote(const QString &value) { return u'{' + value + u'}'; }

bool canQuoteForOdbc(const QString &value) { return !value.contains(QLatin1String("};")); }

QString odbcConnectionString(const ConnectionOptions &o) {
    const bool sqlLogin = o.authentication == Authentication::Sql;
    if (backendOf(o.server) == Backend::Odbc) {
        QString s = o.server.mid(5).trimmed();
        while (s.endsWith(u';'))
            s.chop(1);
        const bool sqliteWaitIsOurs = leavesSqliteDriverWaitToUs(s);
        if (sqlLogin && !o.login.isEmpty())
            s += QStringLiteral(";UID=") + odbcQuote(o.login);
        if (sqlLogin && !o.password.isEmpty())
            s += QStringLiteral(";PWD=") + odbcQuote(o.password);
        // The SQLite ODBC driver ignores the statement's query time-out and
        // waits for locks as long as its own "Timeout" (milliseconds) says,
        // beyond anything set later: it gets one short slice, and the
        // connection waits the rest slice after slice (Connection::run).
        if (sqliteWaitIsOurs)
            s += QStringLiteral(";Timeout=%1").arg(kOdbcSliceMs);
        // Our texts reach the driver as UTF-8 whatever the locale (below).
        if (leavesFreeTdsCharsetToLocale(s))
            s += QStringLiteral(";ClientCharset=UTF-8");
        return s + u';';
    }
    // "Timeout" is FreeTDS's query time-out for every request of the connection,
    // also those QODBC makes itself while opening (without it a server that
    // stalls after the login holds the open for ever); statements set their own.
    // QODBC hands the driver UTF-8 text, which FreeTDS would otherwise read
    // in the process locale's character set ("C": ASCII): "ClientCharset"
    // makes the server's code page what arrives under any locale.
    QString s = QStringLiteral("DRIVER={FreeTDS};SERVER=") + odbcQuote(o.server) + QStringLiteral(";DATABASE=") +
                odbcQuote(o.database) + QStringLiteral(";TDS_Version=") + kTdsVersion +
                QStringLiteral(";Timeout=%1").arg(qMax(0, o.commandTimeout)) + QStringLiteral(";ClientCharset=UTF-8");
    if (sqlLogin)
        s += QStringLiteral(";UID=") + odbcQuote(o.login) + QStringLiteral(";PWD=") + odbcQuote(o.password);
    else
        s += QStringLiteral(";Trusted_Connection=Yes");
    return s + u';';
}

QString withoutPasswordAttributes(const QString &server) {
    if (backendOf(server) != Backend::Odbc)
        return server;
    // Attributes split at ";" outside braces; a "}}" inside braces is one "}".
    const QString text = server.mid(5);
    QStringList attributes;
    QString current;
    bool braced = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        current += c;
        if (braced) {
            if (c == u'}') {
                if (i + 1 < text.size() && text.at(i + 1) == u'}')
                    current += text.at(++i);
                else
                    braced = false;
            }
        } else if (c == u'{') {
            braced = true;
        } else if (c == u';') {
            current.chop(1);
            attributes << current;
            current.clear();
        }
    }
    attributes << current;
    static const QRegularExpression password(QStringLiteral("^\\s*(?:pwd|password)\\s*="),
                                             QRegularExpression::CaseInsensitiveOption);
    attributes.removeIf([](const QString &a) { return password.match(a).hasMatch(); });
    return server.left(5) + attributes.join(u';');
}

QString displayServerName(const QString &server) {
    if (backendOf(server) != Backend::Odbc)
        return server;
    return log::maskPasswordAttributes(server);
}

// ---------------------------------------------------------------- Connection

struct Connection::Impl {
    QString name; // "" while closed
    Backend backend = Backend::Sqlite;
    DatabaseType type = DatabaseType::Sqlite;
    int commandTimeout = 120;
    bool inTransaction = false;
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
        throw DatabaseError(mapErrorNumber(QStringLiteral("28000"), 0),
                            QStringLiteral("O utilizador ou a palavra-passe contém \"};\", "
                                           "que o controlador ODBC não aceita"),
                            QStringLiteral("28000"), 0);
    if (backend == Backend::SqlServer && (!canQuoteForOdbc(options.server) || !canQuoteForOdbc(options.database)))
        throw DatabaseError(mapErrorNumber(QStringLiteral("08001"), 0),
                            QStringLiteral("O servidor ou a base de dados contém \"};\", "
                                           "que o controlador ODBC não aceita"),
                            QStringLiteral("08001"), 0);
}

} // namespace

void Connection::open(const ConnectionOptions &options) {
    if (!d)
        d = std::make_unique<Impl>();
    close();
    resetFor(options);
    refuseUnquotable(options);
    const QString name = uniqueConnectionName();
    QSqlError failure;
    if (!openDriver(name, options, failure))
        failOpen(name, failure);
    d->name = name;
    d->owner = QThread::currentThread();
    setUpSession();
}

void Connection::resetFor(const ConnectionOptions &options) {
    d->backend = backendOf(options.server);
    d->type = d->backend == Backend::Sqlite ? DatabaseType::Sqlite : DatabaseType::OtherOdbc;
    d->commandTimeout = options.commandTimeout;
    d->slicedDriverWait = false;
    wipe(d->secrets);
    d->secrets = secretsOf(options);
    wipe(d->opened.password);
    d->opened = options;
}

// Adds the Qt connection and opens it; false (with the failure, the Qt
// connection not yet removed) when it does not open.
bool Connection::openDriver(const QString &name, const ConnectionOptions &options, QSqlError &failure) {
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
        db.setDatabaseName(qodbcDatabaseName(odbcConnectionString(options)));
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
    if (d->backend != Backend::Sqlite)
        d->type = databaseTypeFromDbmsName(odbc::dbmsName(db.driver()->handle()));
    d->slicedDriverWait = d->backend == Backend::Odbc && d->type == DatabaseType::Sqlite &&
                          leavesSqliteDriverWaitToUs(options.server.mid(5));
    return true;
}

void Connection::failOpen(const QString &name, const QSqlError &failure) {
    QSqlDatabase::removeDatabase(name);
    const int native = nativeNumber(failure);
    const QString description = scrubbed(descriptionOf(failure), d->secrets);
    const QString state = openFailureState(d->backend, native, description);
    throw DatabaseError::fromDriver(mapErrorNumber(state, native), description, state, native);
}

// The session's settings, before any statement of the caller's.
void Connection::setUpSession() {
    try {
        if (d->backend == Backend::Sqlite) {
            // Readers keep reading while another connection writes.
            query(QStringLiteral("PRAGMA journal_mode=WAL")).close();
        }
        if (d->type == DatabaseType::Sqlite) {
            // A commit survives a power cut: not left to the library's build
            // default, nor to the ODBC driver's (NORMAL), which in WAL mode
            // may take back the last commits.
            query(QStringLiteral("PRAGMA synchronous=FULL")).close();
            // The window's thread never copies the journal back: a large one
            // holds it for seconds (journalfold.h).
            if (onWindowThread())
                query(QStringLiteral("PRAGMA wal_autocheckpoint=0")).close();
        }
        // Long values whole: SQL Server sends at most its text size of a
        // text or (max) value, 4096 bytes unless the client sets it. In the
        // batch of the lock time-out: one round trip.
        // An index on a computed column takes writes only with ARITHABORT
        // on: the ODBC login sets the other options it needs, and ANSI
        // warnings imply this one except in a database at SQL Server 2000's
        // level.
        const QString longValues = dialect().longValueSetup();
        if (longValues.isEmpty())
            applyLockTimeout();
        else
            runSetting(longValues + QStringLiteral("; SET ARITHABORT ON; ") + lockTimeoutStatement());
    } catch (const DatabaseError &e) {
        close();
        // Another program's lock is not a failure to connect.
        if (conditionOf(e.sqlState()) == errors::DatabaseCondition::Busy)
            throw;
        // A file that is no database fails here, not at the open.
        if (e.driverText().isEmpty())
            throw DatabaseError(mapErrorNumber(QStringLiteral("08001"), e.nativeError()), e.description(),
                                QStringLiteral("08001"), e.nativeError());
        throw DatabaseError::fromDriver(mapErrorNumber(QStringLiteral("08001"), e.nativeError()), e.driverText(),
                                        QStringLiteral("08001"), e.nativeError());
    }
}

bool Connection::onOwnThread() const { return !d || d->name.isEmpty() || d->owner == QThread::currentThread(); }

void Connection::checkThread() const {
    Q_ASSERT_X(onOwnThread(), "db::Connection", "used by a thread other than the one that opened it");
}

QString Connection::lockTimeoutStatement() const {
    if (!slicesLockWaits())
        return dialect().lockTimeout(int(qMin<qint64>(qint64(qMax(0, d->commandTimeout)) * 1000, INT_MAX)));
    if (d->type == DatabaseType::SqlServer)
        return dialect().lockTimeout(kLockSliceMs);
    return QStringLiteral("PRAGMA busy_timeout = %1").arg(d->slicedDriverWait ? kOdbcSliceMs : kLockSliceMs);
}

void Connection::applyLockTimeout() {
    const QString sql = lockTimeoutStatement();
    if (!sql.isEmpty())
        runSetting(sql);
}

// A session setting. On SQL Server it goes as a batch of its own: set in a
// prepared statement (a procedure call) it would end with that call.
void Connection::runSetting(const QString &sql) {
    if (d->type != DatabaseType::SqlServer) {
        runOnce(sql, {}).finish();
        return;
    }
    if (!isOpen())
        throw DatabaseError(kNotOpen, QStringLiteral("A ligação à base de dados não está aberta"), QString(), 0);
    checkThread();
    QSqlQuery q(d->database());
    q.setForwardOnly(true);
    if (!q.exec(sql))
        throw makeError(q.lastError(), QString(), d->type, d->secrets);
    q.finish();
}

// The embedded driver's busy wait and SQL Server's lock wait are cut into
// slices while a lock wait is set; the SQLite ODBC driver's whenever it was
// given a one-slice wait at the open (a wait it keeps beyond any later
// setting).
bool Connection::slicesLockWaits() const {
    return d && (((d->backend == Backend::Sqlite || d->type == DatabaseType::SqlServer) && d->lockWaitMs > 0) ||
                 d->slicedDriverWait);
}

void Connection::retryWhileLocked(const std::function<void()> &attempt) {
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
    checkThread();
    d->lockWaitMs = std::max(0, milliseconds);
    d->whileWaiting = std::move(whileWaiting);
    if (isOpen())
        applyLockTimeout();
}

void Connection::foldJournal() noexcept {
    if (!isOpen() || d->type != DatabaseType::Sqlite || inTransaction())
        return;
    checkThread();
    try {
        // At once: a reader or writer in the way leaves the rest to later.
        runOnce(QStringLiteral("PRAGMA busy_timeout = 0"), {}).finish();
        runOnce(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}).finish();
    } catch (const std::exception &e) {
        log::ignored(zpDb, QStringLiteral("folding the journal"), e);
    }
    try {
        applyLockTimeout();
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

void Connection::close() {
    if (!d || d->name.isEmpty())
        return;
    checkThread();
    rollback();
    foldAsideWhenLarge(*this);
    {
        QSqlDatabase db = d->database();
        if (db.isValid())
            db.close();
    }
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
    checkThread();
    d->commandTimeout = seconds;
    if (isOpen())
        applyLockTimeout();
}

QString Connection::connectionName() const { return d ? d->name : QString(); }

QSqlQuery Connection::run(const QString &sql, const QVariantList &values) {
    if (!slicesLockWaits())
        return runOnce(sql, values);
    QSqlQuery q;
    retryWhileLocked([&] { q = runOnce(sql, values); });
    return q;
}

QSqlQuery Connection::runOnce(const QString &sql, const QVariantList &values) {
    if (!isOpen())
        throw DatabaseError(kNotOpen, QStringLiteral("A ligação à base de dados não está aberta"), QString(), 0);
    checkThread();
    QSqlQuery q(d->database());
    q.setForwardOnly(true);
    const auto fail = [&]() -> DatabaseError {
        QString state;
        int native = 0;
        if (d->backend != Backend::Sqlite)
            odbc::statementDiagnostic(q.result()->handle(), state, native);
        return makeError(q.lastError(), state, d->type, d->secrets);
    };
    if (!q.prepare(sql))
        throw fail();
    if (d->backend != Backend::Sqlite)
        odbc::setQueryTimeout(q.result()->handle(), d->commandTimeout);
    for (const QVariant &v : values)
        q.addBindValue(d->backend == Backend::Sqlite ? v : typedNull(v));
    if (!q.exec())
        throw fail();
    return q;
}

Reader Connection::query(const QString &sql, const QVariantList &values) {
    // run() first: it refuses a closed (or moved-from) connection before d is read.
    QSqlQuery q = run(sql, values);
    return Reader(std::move(q), d->type, d->secrets, d->backend != Backend::Sqlite);
}

int Connection::execute(const QString &sql, const QVariantList &values) {
    QSqlQuery q = run(sql, values);
    const int affected = q.numRowsAffected();
    q.finish();
    return affected;
}

QVariant Connection::scalar(const QString &sql, const QVariantList &values) {
    Reader r = query(sql, values);
    QVariant v;
    if (r.next())
        v = r.value(0);
    r.close();
    return v;
}

QVariant Connection::lastInsertId() {
    const QString sql = dialect().lastIdentity();
    if (sql.isEmpty())
        return QVariant();
    return scalar(sql);
}

void Connection::beginTransaction() {
    if (!isOpen())
        throw DatabaseError(kNotOpen, QStringLiteral("A ligação à base de dados não está aberta"), QString(), 0);
    checkThread();
    if (d->inTransaction)
        throw DatabaseError(kTransactionAlreadyOpen, QStringLiteral("Já existe uma transacção aberta"), QString(), 0);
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

bool isTimeOut(const DatabaseError &error) {
    return error.sqlState() == QLatin1String("HYT00") || error.sqlState() == QLatin1String("40001");
}

// -------------------------------------------------------------------- Reader

Reader::Reader(QSqlQuery &&query, DatabaseType type, const QStringList &secrets, bool buffered)
    : m_query(std::move(query)), m_record(m_query.record()), m_type(type), m_secrets(secrets), m_buffered(buffered) {
    if (!m_buffered)
        return;
    const int columns = m_record.count();
    // SQL Server's text comes as UTF-16 read here: QODBC's own reading
    // drops a long value whose length a converting driver cannot tell.
    const QVariant statement = m_query.result()->handle();
    QList<bool> ownText(columns, false);
    if (m_type == DatabaseType::SqlServer)
        for (int i = 0; i < columns; ++i)
            ownText[i] = odbc::isTextColumn(statement, i);
    while (m_query.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i) {
            if (!ownText.at(i)) {
                row << m_query.value(i);
                continue;
            }
            QString text;
            bool isNull = false;
            if (!odbc::readText(statement, i, text, isNull)) {
                QString state;
                int native = 0;
                odbc::statementDiagnostic(statement, state, native);
                throw DatabaseError::fromDriver(
                    mapErrorNumber(state, native),
                    QStringLiteral("Não foi possível ler a coluna %1").arg(m_record.fieldName(i)), state, native);
            }
            row << (isNull ? QVariant(QMetaType::fromType<QString>()) : QVariant(text));
        }
        m_rows << row;
    }
    const QSqlError error = m_query.lastError();
    m_query.finish();
    m_query = QSqlQuery();
    if (error.type() != QSqlError::NoError)
        throw makeError(error, QString(), m_type, m_secrets);
}

Reader::Reader(Reader &&) noexcept = default;
Reader &Reader::operator=(Reader &&) noexcept = default;
Reader::~Reader() { wipe(m_secrets); }

bool Reader::next() {
    if (m_buffered) {
        if (m_position < m_rows.size())
            ++m_position;
        m_onRow = m_position < m_rows.size();
        return m_onRow;
    }
    if (!m_query.isActive()) {
        m_onRow = false;
        return false;
    }
    m_onRow = m_query.next();
    if (!m_onRow && m_query.lastError().type() != QSqlError::NoError)
        throw makeError(m_query.lastError(), QString(), m_type, m_secrets);
    return m_onRow;
}

int Reader::indexOf(const QString &column) const { return m_record.indexOf(column); }

QVariant Reader::value(int index) const {
    if (!m_onRow)
        throw Error(kNoCurrentRecord, QStringLiteral("Não há registo actual"));
    if (index < 0 || index >= m_record.count())
        throw Error(kFieldNotFound, QStringLiteral("Campo inexistente: %1").arg(index));
    return m_buffered ? m_rows.at(m_position).at(index) : m_query.value(index);
}

QVariant Reader::value(const QString &column) const {
    const int index = indexOf(column);
    if (index < 0)
        throw Error(kFieldNotFound, QStringLiteral("Campo inexistente: %1").arg(column));
    return value(index);
}

bool Reader::isNull(const QString &column) const { return value(column).isNull(); }

bool Reader::hasColumn(const QString &column) const { return indexOf(column) >= 0; }

int Reader::columnCount() const { return m_record.count(); }

QString Reader::columnName(int index) const { return m_record.fieldName(index); }

bool Reader::hasRowSet() const { return m_record.count() > 0; }

int Reader::bufferAll() {
    if (!m_buffered) {
        const int columns = m_record.count();
        const auto rowHere = [&] {
            QVariantList row;
            row.reserve(columns);
            for (int i = 0; i < columns; ++i)
                row << m_query.value(i);
            return row;
        };
        m_rows.clear();
        if (m_onRow)
            m_rows << rowHere();
        if (m_query.isActive()) {
            while (m_query.next())
                m_rows << rowHere();
        }
        const QSqlError error = m_query.lastError();
        m_query.finish();
        m_query = QSqlQuery();
        m_buffered = true;
        m_position = m_onRow ? 0 : -1;
        if (error.type() != QSqlError::NoError)
            throw makeError(error, QString(), m_type, m_secrets);
    }
    const qsizetype from = m_onRow ? m_position : m_position + 1;
    return int(std::max<qsizetype>(0, m_rows.size() - from));
}

void Reader::close() {
    m_onRow = false;
    m_rows.clear();
    m_position = 0;
    m_query.finish();
    m_query = QSqlQuery();
}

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
