/*
 * Schema and lookup helpers for MainMod: a missing-table check, adding and widening columns, and a
 * one-value select. Names are checked as plain identifiers and type texts screened before they
 * reach a statement. Each member catches its Error and returns false, false in a QVariant, or an
 * empty string.
 */
#include "common/data/lookups.h"

#include "common/data/connexao.h"
#include "common/data/statements.h"
#include "platform/core/log.h"
#include "platform/db/catalog.h"
#include "platform/db/identifier.h"

namespace zp::MainMod {

namespace {

// Type texts are program constants; refuse anything that could end the
// statement or hide the rest of it.
bool isPlainTypeText(const QString &text) {
    // For example, "varchar(50)" passes, while "varchar(50);" or any text containing -- is
    // refused; a blank text is refused too.
    return !text.trimmed().isEmpty() && !text.contains(u';') && !text.contains(QLatin1String("--")) &&
           !text.contains(QLatin1String("/*"));
}

} // namespace

bool Tabela_Em_Falta_bln(db::Connection &conn, const QString &strTabela) {
    try {
        return !db::tableExists(conn, strTabela);
    } catch (const Error &e) {
        log::warning(zpDb, QStringLiteral("Tabela_Em_Falta_bln(%1): %2").arg(strTabela, e.description()));
        // A failed query reports the table as present.
        return false;
    }
}

bool Adiciona_Campo_bln(db::Connection &conn, const QString &strTabela, const QString &strCampo,
                        const QString &strTipo) {
    if (!db::isIdentifier(strTabela) || !db::isIdentifier(strCampo) || !isPlainTypeText(strTipo))
        return false;
    try {
        conn.execute(conn.dialect().addColumn(strTabela, strCampo, strTipo));
        return true;
    } catch (const Error &e) {
        // A column already there fails too, at every start: a debug line only.
        log::debug(zpDb, QStringLiteral("Adiciona_Campo_bln(%1.%2): %3").arg(strTabela, strCampo, e.description()));
        return false;
    }
}

QVariant Altera_Campo_var(db::Connection &conn, const QString &strTabela, const QString &strCampo,
                          const QString &strTipo) {
    if (!db::isIdentifier(strTabela) || !db::isIdentifier(strCampo) || !isPlainTypeText(strTipo))
        return QVariant(false);
    try {
        // The asked type must parse and the column must exist before anything is compared.
        const auto wanted = db::parseColumnType(strTipo);
        if (!wanted)
            return QVariant(false);
        const auto current = db::columnType(conn, strTabela, strCampo);
        if (!current)
            return QVariant(false);
        // Already as asked or wider: other programs rely on the width.
        if (db::coversType(*current, *wanted))
            return QVariant(true);
        // A change that would narrow the column is refused with false; only other changes reach
        // the alter statement.
        if (db::narrowsType(*current, *wanted))
            return QVariant(false);
        const QString sql = conn.dialect().alterColumn(strTabela, strCampo, strTipo);
        // A dialect with no alter statement still gives true, with nothing run.
        if (!sql.isEmpty())
            conn.execute(sql);
        return QVariant(true);
    } catch (const Error &e) {
        log::warning(zpDb, QStringLiteral("Altera_Campo_var(%1.%2): %3").arg(strTabela, strCampo, e.description()));
        return QVariant(false);
    }
}

QString Valor_Campo_str(const QString &strTabela, const QString &strCampo, const QString &strCampoWhere,
                        const QString &strValorWhere, db::Connection *conn, const QString &strExtra) {
    db::Connection own;
    db::Connection *use = conn;
    // Without a caller's connection one is opened here; if that open fails, the isOpen test below
    // skips the query and the result is empty.
    if (!use) {
        Gerex::Abre_Connexao(own);
        use = &own;
    }
    QString result;
    try {
        if (db::isIdentifier(strTabela) && db::isIdentifier(strCampo) && use->isOpen()) {
            const bool withCondition = !strCampoWhere.isEmpty() || !strValorWhere.isEmpty();
            // An empty or malformed where column makes no valid condition.
            if (!withCondition || db::isIdentifier(strCampoWhere)) {
                const QString sql = data::valorCampoSql(use->dialect(), strTabela, strCampo,
                                                        withCondition ? strCampoWhere : QString(), strExtra);
                // The where value is bound, never spliced; the where column is used only after the
                // identifier check.
                db::Reader r = use->query(sql, withCondition ? QVariantList{strValorWhere} : QVariantList{});
                if (r.next()) {
                    const QVariant v = r.value(strCampo);
                    if (!v.isNull())
                        result = v.toString();
                }
                r.close();
            }
        }
    } catch (const Error &e) {
        log::warning(zpDb, QStringLiteral("Valor_Campo_str(%1.%2): %3").arg(strTabela, strCampo, e.description()));
        result.clear();
    }
    // Only the connection opened here is closed; a given one is left open.
    if (!conn)
        own.close();
    return result;
}

} // namespace zp::MainMod
