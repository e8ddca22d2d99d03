#pragma once
// The controller benchmarks' database: an embedded one in a temporary folder,
// with the whole schema and the authorised entity "0012".

#include "app/schema/schema.h"
#include "common/data/connexao.h"
#include "common/data/mainmod.h"
#include "platform/db/connection.h"

#include <QDir>
#include <QString>
#include <stdexcept>

namespace zp::bench {

// Opens conn on the database the settings name.
inline bool openBenchDatabase(db::Connection &conn) {
    return Gerex::Abre_Connexao(conn, QStringLiteral("Brelvix"), 120, 60, true);
}

// Points the settings at brelvix.db in folder, creates it and opens conn on it.
inline void createBenchDatabase(const QString &folder, db::Connection &conn) {
    MainMod::strSQL_Servidor = QStringLiteral("sqlite:") + QDir(folder).filePath(QStringLiteral("brelvix.db"));
    MainMod::strSQL_Autenticacao = QStringLiteral("SQL");
    if (!openBenchDatabase(conn) || !schema::criarTabelasRede(conn))
        throw std::runtime_error("cannot create the database");
    schema::criarActualizarTabelas(conn);
    conn.execute(
        QStringLiteral("insert into ClientesBVX (Codigo, Contribuinte, Descricao) values ('0012', '501234567', '')"));
}

} // namespace zp::bench
