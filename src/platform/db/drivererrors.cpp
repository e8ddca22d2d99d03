// A driver's failures read into the project's database errors: SQL Server's
// numbers, SQLite's result codes, the secrets kept out of every text.

#include "platform/db/connectioninternal.h"

#include "platform/core/log.h"

#include <QSqlError>

namespace zp::db::detail {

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

bool isConnectionLost(int native) { return native == 20004 || native == 20006 || native == 20017; }

bool isConnectionLost(const DatabaseError &error) {
    return error.sqlState() == QLatin1String("08S01") || isConnectionLost(error.nativeError());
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
    // The server gone (FreeTDS: unexpected end, a write or a read that
    // failed): the connection is lost, whatever state the driver gave; and
    // whatever the number, once the driver says so ("Communication link
    // failure", native 0, on every statement after).
    if (type == DatabaseType::SqlServer && isConnectionLost(native))
        sqlState = QStringLiteral("08S01");
    if (type == DatabaseType::SqlServer && native == kFreeTdsConversion)
        return DatabaseError::describedFromDriver(
            native,
            errors::withDetail(QStringLiteral("O texto tem caracteres que a base de dados não pode guardar"),
                               description),
            description, sqlState, native);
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

} // namespace zp::db::detail
