/*
 * Runs the dialect's catalogue queries with the names bound as parameters. Each function reads
 * only the first row and closes the reader before returning.
 */
#include "platform/db/catalog.h"

#include "platform/db/connection.h"

namespace zp::db {

bool tableExists(Connection &conn, const QString &table) {
    // Any row returned means the table exists.
    Reader r = conn.query(conn.dialect().tableExists(), {table});
    const bool found = r.next();
    r.close();
    return found;
}

std::optional<ColumnType> columnType(Connection &conn, const QString &table, const QString &column) {
    Reader r = conn.query(conn.dialect().columnInfo(), {table, column});
    std::optional<ColumnType> result;
    // The fields are read by column name, and all five go to the dialect to build the type.
    if (r.next())
        result =
            Dialect::columnTypeFromRow(r.value(QStringLiteral("type_name")), r.value(QStringLiteral("char_length")),
                                       r.value(QStringLiteral("nullable")), r.value(QStringLiteral("num_precision")),
                                       r.value(QStringLiteral("num_scale")));
    r.close();
    return result;
}

} // namespace zp::db
