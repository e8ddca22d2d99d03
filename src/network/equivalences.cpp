/*
 * Reads and saves the equivalence rows of a kind's table, keyed by the pair of entity and partner
 * codes. rowOf copies every column of a reader row; pairCondition builds the pair's where clause
 * for both readEquivalence and saveEquivalence. saveEquivalence looks up NumRegisto to choose
 * between insert and update, and writes only the columns the kind uses.
 */
#include "network/equivalences.h"
#include "network/readertext.h"

#include "platform/db/connection.h"
#include "platform/error.h"

#include <QStringList>

namespace zp::network {

namespace {

// All eleven columns are read whatever the kind, since the queries select every column.
EquivalenceRow rowOf(const db::Reader &reader) {
    EquivalenceRow row;
    row.CodigoBVXAutorizado = textOf(reader, QStringLiteral("CodigoBVXAutorizado"));
    row.CodigoBVX = textOf(reader, QStringLiteral("CodigoBVX"));
    row.NomeBVX = textOf(reader, QStringLiteral("NomeBVX"));
    row.CodigoExterno = textOf(reader, QStringLiteral("CodigoExterno"));
    row.Directorio = textOf(reader, QStringLiteral("Directorio"));
    row.NomeFicheiro = textOf(reader, QStringLiteral("NomeFicheiro"));
    row.NomeFicheiro_Extensao = textOf(reader, QStringLiteral("NomeFicheiro_Extensao"));
    row.Activo = textOf(reader, QStringLiteral("Activo"));
    row.NomeFicheiro_DataHora = textOf(reader, QStringLiteral("NomeFicheiro_DataHora"));
    row.CodigoDestino = textOf(reader, QStringLiteral("CodigoDestino"));
    row.ValidarConteudo = textOf(reader, QStringLiteral("ValidarConteudo"));
    return row;
}

// "where <entity> and <partner>" with the pair's codes compared as the
// server's collation compares them.
QString pairCondition(const db::Connection &conn) {
    const db::Dialect &d = conn.dialect();
    // Its placeholders take the entity first and the partner second.
    return QStringLiteral(" where ") + d.textEquals(QStringLiteral("CodigoBVXAutorizado")) + QStringLiteral(" and ") +
           d.textEquals(QStringLiteral("CodigoBVX"));
}

} // namespace

QList<EquivalenceRow> readEquivalences(db::Connection &conn, const EquivalenceKind &kind, const QString &entity,
                                       const std::optional<QString> &partner) {
    const db::Dialect &d = conn.dialect();
    QString sql = QStringLiteral("select * from ") + kind.tableName + d.noLock() + QStringLiteral(" where ") +
                  d.textEquals(QStringLiteral("CodigoBVXAutorizado"));
    QVariantList values{entity};
    // With no partner, every partner of the entity is read, ordered by CodigoBVX.
    if (partner) {
        sql += QStringLiteral(" and ") + d.textEquals(QStringLiteral("CodigoBVX"));
        values << *partner;
    }
    sql += QStringLiteral(" order by CodigoBVX");
    QList<EquivalenceRow> rows;
    db::Reader reader = conn.query(sql, values);
    while (reader.next())
        rows << rowOf(reader);
    return rows;
}

std::optional<EquivalenceRow> readEquivalence(db::Connection &conn, const EquivalenceKind &kind, const QString &entity,
                                              const QString &partner) {
    const QString sql =
        QStringLiteral("select * from ") + kind.tableName + conn.dialect().noLock() + pairCondition(conn);
    db::Reader reader = conn.query(sql, {entity, partner});
    // Only the first matching row is returned.
    if (!reader.next())
        return std::nullopt;
    return rowOf(reader);
}

SaveAction saveEquivalence(db::Connection &conn, const EquivalenceKind &kind, const EquivalenceValues &v) {
    // The row is read again right before writing, so the later of two saves wins.
    const QVariant key = conn.scalar(QStringLiteral("select NumRegisto from ") + kind.tableName + pairCondition(conn),
                                     {v.CodigoBVXAutorizado, v.CodigoBVX});

    QStringList columns{QStringLiteral("CodigoExterno"), QStringLiteral("Directorio"), QStringLiteral("NomeFicheiro"),
                        QStringLiteral("NomeFicheiro_Extensao"), QStringLiteral("Activo")};
    QVariantList values{v.CodigoExterno, v.Directorio, v.NomeFicheiro, v.NomeFicheiro_Extensao, v.Activo};
    // Clients write NomeFicheiro_DataHora and CodigoDestino, suppliers ValidarConteudo; the other
    // kind's columns are left untouched.
    if (kind.isClient()) {
        columns << QStringLiteral("NomeFicheiro_DataHora") << QStringLiteral("CodigoDestino");
        values << v.NomeFicheiro_DataHora << v.CodigoDestino;
    } else {
        columns << QStringLiteral("ValidarConteudo");
        values << v.ValidarConteudo;
    }

    if (key.isNull()) {
        // The pair and NomeBVX are written only on insert; an update leaves them as stored.
        columns << QStringLiteral("CodigoBVXAutorizado") << QStringLiteral("CodigoBVX") << QStringLiteral("NomeBVX");
        values << v.CodigoBVXAutorizado << v.CodigoBVX << v.NomeBVX;
        QStringList marks;
        // One mark per column, so a client insert has 7 + 3 = 10 marks.
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        conn.execute(QStringLiteral("insert into ") + kind.tableName + QStringLiteral(" (") + columns.join(u',') +
                         QStringLiteral(") values (") + marks.join(u',') + QStringLiteral(")"),
                     values);
        return SaveAction::Inserted;
    }

    QStringList sets;
    for (const QString &c : columns)
        sets << c + QStringLiteral("=?");
    // The key goes last to match the closing "where NumRegisto=?".
    values << key;
    const int changed = conn.execute(QStringLiteral("update ") + kind.tableName + QStringLiteral(" set ") +
                                         sets.join(u',') + QStringLiteral(" where NumRegisto=?"),
                                     values);
    // A row removed between the lookup and the update changes nothing and is reported as
    // RowDeleted.
    if (changed == 0)
        throw Error(errors::RowDeleted);
    return SaveAction::Updated;
}

} // namespace zp::network
