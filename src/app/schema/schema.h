#pragma once
// Creation and upgrade of the program's tables, and the network's own tables
// for an embedded database.
//
// The upgrade is a fixed run of 25 statements; each one's failure is ignored,
// so it may run at every start on a database in any earlier state.

#include "platform/db/dialect.h"

#include <QList>
#include <QString>

namespace zp::db {
class Connection;
} // namespace zp::db

namespace zp::schema {

// One statement of the upgrade: run directly, or handed to Adiciona_Campo_bln
// / Altera_Campo_var as table, column and type text.
struct Step {
    enum class Kind { Direct, Add, Alter };
    Kind kind = Kind::Direct;
    QString table;
    QString column;
    QString text; // the statement (Direct) or the type text (Add, Alter)
};

// The 25 statements, in their order, as sent to a database of that type
// (SQL Server's texts for any type other than SQLite).
QList<Step> upgradeSteps(db::DatabaseType type);

// The statements creating the network's tables on an embedded database.
QList<Step> networkTableSteps();

// Runs the 25 statements on the open connection, each ignoring its own
// failure; NumDocumento of FicheirosRecebe and FicheirosEnviar is widened only
// when the catalogue shows it narrower than 14 characters. Reports nothing.
void criarActualizarTabelas(db::Connection &conn);

// On an embedded (SQLite) database only: creates ClientesBVX, FicheirosRecebe
// and FicheirosEnviar when missing. Returns false, doing nothing, on any other
// backend (a real network database is never given tables it lacks) or when a
// statement fails.
bool criarTabelasRede(db::Connection &conn);

} // namespace zp::schema
