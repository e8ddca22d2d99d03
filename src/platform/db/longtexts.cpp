// Long texts: SQL Server's character columns read whole, as UTF-16, in
// pieces until their end.

#include "platform/db/connectioninternal.h"

#include "platform/db/odbcapi.h"

#include <QSqlRecord>
#include <QSqlResult>

namespace zp::db::detail {

QList<QVariantList> readRowsWhole(QSqlQuery &query, int columns, DatabaseType type) {
    QList<QVariantList> rows;
    // SQL Server's text comes as UTF-16 read here: QODBC's own reading
    // drops a long value whose length a converting driver cannot tell.
    const QVariant statement = query.result()->handle();
    QList<bool> ownText(columns, false);
    if (type == DatabaseType::SqlServer)
        for (int i = 0; i < columns; ++i)
            ownText[i] = odbc::isTextColumn(statement, i);
    while (query.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i) {
            if (!ownText.at(i)) {
                row << query.value(i);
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
                    QStringLiteral("Não foi possível ler a coluna %1").arg(query.record().fieldName(i)), state, native);
            }
            row << (isNull ? QVariant(QMetaType::fromType<QString>()) : QVariant(text));
        }
        rows << row;
    }
    return rows;
}

} // namespace zp::db::detail
