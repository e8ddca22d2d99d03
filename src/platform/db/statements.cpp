// Statements: prepared, their values bound, run once.

#include "platform/db/connection.h"
#include "platform/db/connectioninternal.h"

#include "platform/db/odbcapi.h"

#include <QSqlError>
#include <QSqlResult>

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
        throw DatabaseError(errors::ObjectClosed, QStringLiteral("A ligação à base de dados não está aberta"),
                            QString(), 0);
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

} // namespace zp::db
