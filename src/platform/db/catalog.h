#pragma once
// Catalogue look-ups through the connection's dialect.

#include "platform/db/dialect.h"

#include <QString>
#include <optional>

namespace zp::db {

class Connection;

// True when a table or view of that name exists. Throws DatabaseError when
// the catalogue query fails.
bool tableExists(Connection &conn, const QString &table);

// The column's type, or nothing when the table has no such column. Throws
// DatabaseError when the catalogue query fails.
std::optional<ColumnType> columnType(Connection &conn, const QString &table, const QString &column);

} // namespace zp::db
