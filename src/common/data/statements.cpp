/*
 * Assembles the text of a row count and a single-value lookup, letting the Dialect supply the
 * alias syntax, the lock hint and the text comparison. Names go in as given.
 */
#include "common/data/statements.h"

#include "common/text/strings.h"

namespace zp::data {

QString contaRegistosSql(const db::Dialect &dialect, const QString &table, const QString &column, const QString &where,
                         const QString &innerJoin, bool distinct) {
    // With distinct set, the count covers distinct values: "Count( Distinct T.C)".
    const QString counted =
        (distinct ? QStringLiteral("Count( Distinct ") : QStringLiteral("Count(")) + table + u'.' + column + u')';
    QString sql = QStringLiteral("Select ") + dialect.aliased(counted, QStringLiteral("TotReg")) +
                  QStringLiteral(" from ") + table + dialect.noLock() + innerJoin;
    // The where text follows "T.NumRegisto>0 ", so it must open with its own connective: "and X=1"
    // gives "where T.NumRegisto>0 and X=1". A blank where adds no clause, and then rows of any
    // NumRegisto are counted.
    if (!text::isBlank(where))
        sql += QStringLiteral(" where ") + table + QStringLiteral(".NumRegisto>0 ") + where;
    return sql;
}

QString valorCampoSql(const db::Dialect &dialect, const QString &table, const QString &column,
                      const QString &whereColumn, const QString &extra) {
    QString sql = QStringLiteral("select ") + column + QStringLiteral("  from ") + table + dialect.noLock();
    if (!whereColumn.isEmpty())
        sql += QStringLiteral(" where ") + dialect.textEquals(whereColumn) + u' ' + extra;
    return sql;
}

} // namespace zp::data
