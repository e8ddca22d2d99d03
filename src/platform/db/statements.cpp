// Statements: prepared, their values bound, run once.

#include "platform/db/connection.h"
#include "platform/db/connectioninternal.h"

#include "platform/db/odbcapi.h"

#include <QSqlError>
#include <QSqlResult>
#include <cerrno>
#include <iconv.h>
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

int readCodePage(Connection &c) {
    QVariant page;
    try {
        page = c.scalar(QStringLiteral("SELECT COLLATIONPROPERTY(CONVERT(nvarchar(128), "
                                       "DATABASEPROPERTYEX(DB_NAME(), 'Collation')), 'CodePage')"));
    } catch (const DatabaseError &e) {
        if (isConnectionLost(e))
            throw;
        return 0; // the driver tells of a text it cannot convert
    }
    bool ok = false;
    const int codePage = page.toInt(&ok);
    return ok ? codePage : 0;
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
