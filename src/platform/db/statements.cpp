// Statements: prepared, their values bound, run once.

#include "platform/db/connection.h"
#include "platform/db/connectioninternal.h"

#include "platform/db/odbcapi.h"

#include <QSqlError>
#include <QSqlResult>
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

} // namespace

QSqlQuery Connection::runOnce(const QString &sql, const QVariantList &values) {
    if (!isOpen())
        throw DatabaseError(errors::ObjectClosed);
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
    // The rows of an ODBC source are read inside the lock-wait retry: a
    // lock met after the first rows is waited for as one met at once, the
    // rows read before it dropped.
    std::optional<Reader> reader;
    run(sql, values, [&](QSqlQuery &q) {
        reader.reset();
        reader.emplace(Reader(std::move(q), d->type, d->secrets, d->backend != Backend::Sqlite));
    });
    return std::move(*reader);
}

int Connection::execute(const QString &sql, const QVariantList &values) {
    int affected = -1;
    run(sql, values, [&](QSqlQuery &q) {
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
