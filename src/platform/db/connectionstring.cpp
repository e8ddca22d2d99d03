// Connection strings: how the server name becomes what QODBC and the
// driver are given.

#include "platform/db/connection.h"
#include "platform/db/connectioninternal.h"

#include "platform/core/log.h"
#include "platform/db/odbcapi.h"

#include <QRegularExpression>

namespace zp::db {

namespace detail {

bool startsWithNoCase(const QString &text, QLatin1String prefix) {
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

} // namespace detail

namespace {

using detail::startsWithNoCase;

// 7.4: FreeTDS takes a UTF-8 collation's texts as UTF-8 only from this
// version on. A server that acknowledges an older one is spoken to in that.
const QLatin1String kTdsVersion("7.4");
const QLatin1String kUtf8Client(";ClientCharset=UTF-8");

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

// An ODBC connection string that reaches the FreeTDS driver, named in it or
// in its data source's settings.
bool reachesFreeTds(const QString &connectionString) {
    const QString driver = driverOf(connectionString);
    return isDriver(driver, QLatin1String("freetds")) || isDriver(driver, QLatin1String("tdsodbc"));
}

} // namespace

namespace detail {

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

bool isFreeTdsDriverName(const QString &driverName) {
    return driverName.contains(QLatin1String("tdsodbc"), Qt::CaseInsensitive) ||
           driverName.contains(QLatin1String("freetds"), Qt::CaseInsensitive);
}

bool declaresUtf8Client(const QString &connectionString) {
    QString s = connectionString;
    while (s.endsWith(u';'))
        s.chop(1);
    return s.endsWith(kUtf8Client, Qt::CaseInsensitive);
}

QString withUtf8Client(const QString &connectionString) {
    if (declaresUtf8Client(connectionString))
        return connectionString;
    QString s = connectionString;
    while (s.endsWith(u';'))
        s.chop(1);
    return s + kUtf8Client + u';';
}

} // namespace detail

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
        const bool sqliteWaitIsOurs = detail::leavesSqliteDriverWaitToUs(s);
        if (sqlLogin && !o.login.isEmpty())
            s += QStringLiteral(";UID=") + odbcQuote(o.login);
        if (sqlLogin && !o.password.isEmpty())
            s += QStringLiteral(";PWD=") + odbcQuote(o.password);
        // The SQLite ODBC driver ignores the statement's query time-out and
        // waits for locks as long as its own "Timeout" (milliseconds) says,
        // beyond anything set later: it gets one short slice, and the
        // connection waits the rest slice after slice (Connection::run).
        if (sqliteWaitIsOurs)
            s += QStringLiteral(";Timeout=%1").arg(detail::kOdbcSliceMs);
        // Our texts reach the driver as UTF-8 whatever the locale or the
        // character set the string or the data source names (below): the
        // driver takes the last "ClientCharset" given, and the string's over
        // the data source's.
        if (reachesFreeTds(s))
            s += kUtf8Client;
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

} // namespace zp::db
