// Statements: prepared, their values bound, run once.

#include "platform/db/connection.h"
#include "platform/db/connectioninternal.h"

#include "platform/core/log.h"
#include "platform/db/odbcapi.h"

#include <QSet>
#include <QSqlError>
#include <QSqlResult>
#include <cerrno>
#include <iconv.h>
#include <mutex>
#include <optional>

namespace zp::db {

using namespace detail;

namespace {

// QODBC binds a null of no type it knows as VARBINARY, which SQL Server
// will not put into a date, datetime2, float or text column; a text null
// goes into all but binary ones.
QVariant typedNull(const QVariant &value) {
    if (!value.isValid() || value.metaType() == QMetaType::fromType<std::nullptr_t>())
        return QVariant(QMetaType::fromType<QString>());
    return value;
}

// Closes an iconv descriptor on leaving.
struct Converter {
    iconv_t cd;
    explicit Converter(const char *to) : cd(iconv_open(to, "UTF-8")) {}
    ~Converter() {
        if (valid())
            iconv_close(cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool valid() const { return cd != iconv_t(-1); }
};

} // namespace

namespace detail {

bool fitsCodePage(const QString &text, int codePage) {
    if (codePage <= 0 || codePage == 65001)
        return true;
    bool ascii = true;
    for (const QChar ch : text)
        ascii = ascii && ch.unicode() < 0x80;
    if (ascii)
        return true;
    // The conversion FreeTDS makes (iconv), tried here first.
    Converter converter(QStringLiteral("CP%1").arg(codePage).toLatin1().constData());
    if (!converter.valid())
        return true; // a code page not known here: the driver tells
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 4 + 16, Qt::Uninitialized);
    char *from = in.data();
    size_t fromLeft = size_t(in.size());
    char *to = out.data();
    size_t toLeft = size_t(out.size());
    return iconv(converter.cd, &from, &fromLeft, &to, &toLeft) != size_t(-1) && fromLeft == 0;
}

namespace {

const QString kCollationName = QStringLiteral("CONVERT(nvarchar(128), DATABASEPROPERTYEX(DB_NAME(), 'Collation'))");
// "Łç" in UTF-8 as a varchar of the database's collation: read back whole
// only where the driver takes the database's texts as UTF-8; as "?ç" where
// the server sends them in the closest collation's code page.
const QString kProbe = QStringLiteral("CONVERT(varchar(8), 0xC581C3A7)");
const QString kProbeWhole = QStringLiteral("Łç");
const QString kProbeClosest = QStringLiteral("?ç");
constexpr int kUtf8CodePage = 65001;

// A code page that could not be read: logged once for each server, database
// and reason (every open would repeat it), at debug afterwards.
void logUnreadCodePage(const Connection &c, const QString &reason) {
    static std::mutex mutex;
    static QSet<QString> logged;
    const ConnectionOptions o = c.options();
    const QString text = QStringLiteral("The code page of database %1 on %2 could not be read; texts are left to "
                                        "the driver: %3")
                             .arg(o.database, displayServerName(o.server), reason);
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        first = !logged.contains(text);
        logged.insert(text);
    }
    if (first)
        log::warning(zpDb, text);
    else
        log::debug(zpDb, text);
}

int intOf(const QVariant &value, bool &ok) {
    ok = false;
    if (value.isNull())
        return 0;
    return value.toInt(&ok);
}

} // namespace

int readCodePage(Connection &c) {
    int database = 0, closest = 0;
    QString probe;
    bool read = false, readClosest = false;
    try {
        // As int: COLLATIONPROPERTY is a sql_variant, which the ODBC plugin
        // hands over as raw bytes.
        Reader r = c.query(QStringLiteral("SELECT CONVERT(int, COLLATIONPROPERTY(") + kCollationName +
                           QStringLiteral(", 'CodePage')), CONVERT(int, COLLATIONPROPERTY(REPLACE(") + kCollationName +
                           QStringLiteral(", '_UTF8', ''), 'CodePage')), ") + kProbe);
        if (r.next()) {
            database = intOf(r.value(0), read);
            closest = intOf(r.value(1), readClosest);
            probe = r.value(2).toString();
        }
        r.close();
    } catch (const DatabaseError &e) {
        if (isConnectionLost(e))
            throw;
        logUnreadCodePage(c, e.description());
        return 0;
    }
    if (!read || database <= 0) {
        logUnreadCodePage(c, QStringLiteral("the server gave no code page for the database's collation"));
        return 0;
    }
    if (database != kUtf8CodePage || probe == kProbeWhole)
        return database;
    // A UTF-8 database whose texts the driver converts to another code page.
    if (probe == kProbeClosest && readClosest && closest > 0)
        return closest;
    throw DatabaseError(errors::ConnectionFailed,
                        QStringLiteral("a base de dados guarda os textos em UTF-8 e esta ligação não os leva inteiros "
                                       "(o controlador ODBC tem de usar o TDS 7.4)"),
                        QStringLiteral("08001"), kUnreadableTexts);
}

} // namespace detail

void Session::refuseUnstorableTexts(const Connection &c, const QVariantList &values) {
    const auto &d = c.d;
    if (!d || d->type != DatabaseType::SqlServer || d->codePage <= 0)
        return;
    for (const QVariant &v : values) {
        if (v.metaType() != QMetaType::fromType<QString>() || fitsCodePage(v.toString(), d->codePage))
            continue;
        const QString detail = QStringLiteral("página de código %1").arg(d->codePage);
        throw DatabaseError::describedFromDriver(
            kFreeTdsConversion,
            errors::withDetail(QStringLiteral("O texto tem caracteres que a base de dados não pode guardar"), detail),
            QString(), QStringLiteral("22018"), kFreeTdsConversion);
    }
}

QSqlQuery Session::runOnce(Connection &c, const QString &sql, const QVariantList &values) {
    const auto &d = c.d;
    if (!c.isOpen())
        throw DatabaseError(errors::ObjectClosed);
    checkThread(c);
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
    // The rows of an ODBC source are read inside the lock-wait retry: a
    // lock met after the first rows is waited for as one met at once, the
    // rows read before it dropped.
    std::optional<Reader> reader;
    Session::run(*this, sql, values, [&](QSqlQuery &q) {
        reader.reset();
        reader.emplace(Reader(std::move(q), d->type, d->secrets, d->backend != Backend::Sqlite));
    });
    return std::move(*reader);
}

int Connection::execute(const QString &sql, const QVariantList &values) {
    int affected = -1;
    Session::run(*this, sql, values, [&](QSqlQuery &q) {
        affected = q.numRowsAffected();
        q.finish();
    });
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

} // namespace zp::db
