/*
 * Seeds the default partner equivalences of every authorised entity. Lista_de_EntidadesBVX opens
 * its own connection and hands it to seedDefaultEquivalences. That function reads the entity codes
 * once, then tries one insertDefault per entity, table and partner. Each insert copies the row
 * only when the pair is missing. Failures are logged and swallowed at every level, so one refused
 * insert never stops the rest.
 */
#include "network/BVX.h"

#include "common/data/connexao.h"
#include "platform/core/log.h"
#include "platform/db/connection.h"

#include <QStringList>
#include <exception>

namespace zp::BVX {

namespace {

// Inserts the default row of one pair unless the pair is stored already, so
// a table whose unique index is missing never gets a second row.
void insertDefault(db::Connection &conn, const QString &table, const QString &entity, const DefaultPartner &partner) {
    // textEquals builds the comparison of a column with a parameter.
    const db::Dialect &d = conn.dialect();
    // The new row is inactive ('N').
    const QString sql = QStringLiteral("insert into ") + table +
                        QStringLiteral(" (CodigoBVXAutorizado, CodigoBVX, NomeBVX, Activo) select ?, ?, ?, 'N'"
                                       " where not exists (select 1 from ") +
                        table + QStringLiteral(" where ") + d.textEquals(QStringLiteral("CodigoBVX")) +
                        QStringLiteral(" and ") + d.textEquals(QStringLiteral("CodigoBVXAutorizado")) +
                        QStringLiteral(")");
    // The parameters follow the placeholders: the three selected values (entity, partner code,
    // partner name), then the where clause's CodigoBVX = partner code and CodigoBVXAutorizado =
    // entity.
    conn.execute(sql, {entity, partner.codigo, partner.nome, partner.codigo, entity});
}

} // namespace

const QList<DefaultPartner> &defaultPartners() {
    // A function-local static, built on first call and shared by every later call.
    static const QList<DefaultPartner> partners{
        {QStringLiteral("0002"), QStringLiteral("Entidade BVX 0002")},
        {QStringLiteral("0003"), QStringLiteral("Entidade BVX 0003")},
        {QStringLiteral("0004"), QStringLiteral("Entidade BVX 0004")},
        {QStringLiteral("0012"), QStringLiteral("Entidade BVX 0012")},
        {QStringLiteral("0028"), QStringLiteral("Entidade BVX 0028")},
        {QStringLiteral("0031"), QStringLiteral("Entidade BVX 0031")},
    };
    return partners;
}

void seedDefaultEquivalences(db::Connection &conn) {
    QStringList entities;
    try {
        db::Reader reader = conn.query(QStringLiteral("select Codigo from ClientesBVX") + conn.dialect().noLock() +
                                       QStringLiteral(" order by Codigo"));
        // Rows with a null code are skipped; value(0) is Codigo, the only column selected.
        while (reader.next())
            if (!reader.isNull(QStringLiteral("Codigo")))
                entities << reader.value(0).toString();
    } catch (const std::exception &e) {
        log::ignored(zpNetwork, QStringLiteral("Default equivalences, entities"), e);
        return; // without the list of entities nothing is inserted
    }

    const QStringList tables{QStringLiteral("EquivalenciasClientes"), QStringLiteral("EquivalenciasFornecedores")};
    // Order: for each entity, client rows, then supplier rows, partners in list order. An entity
    // whose code is a partner's gets five rows per table, not six.
    for (const QString &entity : entities) {
        for (const QString &table : tables) {
            for (const DefaultPartner &partner : defaultPartners()) {
                if (entity == partner.codigo)
                    continue;
                // Each insert has its own try, so a failure skips only that pair.
                try {
                    insertDefault(conn, table, entity, partner);
                } catch (const std::exception &e) {
                    log::debug(zpNetwork, QStringLiteral("Default equivalence %1/%2").arg(entity, partner.codigo) +
                                              QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
                    // a refused insert is skipped; the next one runs
                }
            }
        }
    }
}

void Lista_de_EntidadesBVX() {
    try {
        db::Connection conn;
        // When the connection cannot be opened, nothing is seeded and nothing is shown here.
        if (!Gerex::Abre_Connexao(conn))
            return;
        seedDefaultEquivalences(conn);
        conn.close();
    } catch (const std::exception &e) {
        log::ignored(zpNetwork, QStringLiteral("Lista_de_EntidadesBVX"), e);
        // start-up carries on whatever happens here
    }
}

} // namespace zp::BVX
