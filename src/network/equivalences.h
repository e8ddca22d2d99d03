#pragma once
// Reading and saving the rows of EquivalenciasClientes and
// EquivalenciasFornecedores, on a connection the caller opened. Every value
// is bound; table names come from the equivalence kind. Failures throw
// db::DatabaseError.

#include "network/equivalencekind.h"

#include <QList>
#include <QString>
#include <optional>

namespace zp::db {
class Connection;
} // namespace zp::db

namespace zp::network {

// One row as stored; a null column is std::nullopt. The columns of the other
// kind stay std::nullopt.
struct EquivalenceRow {
    std::optional<QString> CodigoBVXAutorizado;
    std::optional<QString> CodigoBVX;
    std::optional<QString> NomeBVX;
    std::optional<QString> CodigoExterno;
    std::optional<QString> Directorio;
    std::optional<QString> NomeFicheiro;
    std::optional<QString> NomeFicheiro_Extensao;
    std::optional<QString> Activo;
    std::optional<QString> NomeFicheiro_DataHora; // clients
    std::optional<QString> CodigoDestino;         // clients
    std::optional<QString> ValidarConteudo;       // suppliers
};

// The values an edit saves, as the dialog's boxes hold them.
struct EquivalenceValues {
    QString CodigoBVXAutorizado;
    QString CodigoBVX;
    QString NomeBVX;
    QString CodigoExterno;
    QString Directorio;
    QString NomeFicheiro;
    QString NomeFicheiro_Extensao;
    QString Activo;                // "S" / "N"
    QString NomeFicheiro_DataHora; // clients: "S" / "N"
    QString CodigoDestino;         // clients
    QString ValidarConteudo;       // suppliers: "S" / "N"
};

// The rows of one authorised entity, ordered by CodigoBVX; only the row of
// `partner` when one is given. Codes compare as the server's collation does.
QList<EquivalenceRow> readEquivalences(db::Connection &conn, const EquivalenceKind &kind, const QString &entity,
                                       const std::optional<QString> &partner = std::nullopt);

// The row of the pair, or std::nullopt when there is none.
std::optional<EquivalenceRow> readEquivalence(db::Connection &conn, const EquivalenceKind &kind, const QString &entity,
                                              const QString &partner);

enum class SaveAction { Inserted, Updated };

// Saves an edit: when the pair (CodigoBVXAutorizado, CodigoBVX) is stored,
// updates its editable columns (entity, partner and name keep their stored
// values); otherwise inserts a row with every value. Throws db::DatabaseError
// when the database refuses, and zp::Error when the stored row vanished
// between reading and writing.
SaveAction saveEquivalence(db::Connection &conn, const EquivalenceKind &kind, const EquivalenceValues &values);

} // namespace zp::network
