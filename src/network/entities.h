#pragma once
// The authorised local entities (the network's table ClientesBVX) as the
// entity window reads and renames them, on a connection the caller opened.
// Failures throw db::DatabaseError.

#include <QList>
#include <QString>
#include <optional>

namespace zp::db {
class Connection;
} // namespace zp::db

namespace zp::network {

struct EntityRow {
    std::optional<QString> Codigo;
    std::optional<QString> Descricao;
    std::optional<QString> Contribuinte;
};

// Longest name the entity window stores.
constexpr int EntityNameWidth = 50;

// Every entity, ordered by Codigo.
QList<EntityRow> readEntities(db::Connection &conn);

// Sets Descricao of the entity whose Codigo equals codigo; returns the rows
// changed.
int renameEntity(db::Connection &conn, const QString &codigo, const QString &descricao);

} // namespace zp::network
