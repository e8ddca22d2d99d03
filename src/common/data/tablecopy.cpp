/*
 * Copies rows between two connections with one bound INSERT per row, and fills a table's Null
 * columns with 0 or "". Transfere_Tabelas reads the destination's column list from an empty
 * result, leaves out the identity key columns so the destination numbers the rows, and matches
 * each column by name in the source rows. countKeyFor chooses the column that ContaRegistos_lng
 * counts to size the progress bar. LimpaCamposNulos takes the column types from the catalogue, and
 * fillFor decides from each type whether 0, "" or nothing goes in.
 */
#include "common/data/tablecopy.h"

#include "common/data/connexao.h"
#include "common/data/schemascripts.h"
#include "platform/core/log.h"
#include "platform/db/identifier.h"

#include <QProgressBar>
#include <QStringList>

namespace zp::Gerex {

namespace {

// The column passed to ContaRegistos_lng for the row count; the table name is compared
// upper-cased, and any other table falls back to NUMREGISTO.
QString countKeyFor(const QString &table) {
    const QString upper = table.toUpper();
    if (upper == QLatin1String("LINREC"))
        return QStringLiteral("NUMREGSITO");
    if (upper == QLatin1String("PCAMPOS") || upper == QLatin1String("CONMOVPROCESSOS_PCAMPOS"))
        return QStringLiteral("ID");
    if (upper == QLatin1String("PDOCUMENTOS") || upper == QLatin1String("CONMOVPROCESSOS_PDOCUMENTOS"))
        return QStringLiteral("RECORD");
    return QStringLiteral("NUMREGISTO");
}

enum class NullFill { Number, Text, None };

// Maps a catalogue type name to the value that replaces its Nulls; types in neither list, such as
// datetime or image, get NullFill::None and are left alone.
NullFill fillFor(const QString &typeName) {
    static const QStringList numbers{
        QStringLiteral("int"),    QStringLiteral("integer"), QStringLiteral("smallint"),   QStringLiteral("tinyint"),
        QStringLiteral("bigint"), QStringLiteral("numeric"), QStringLiteral("decimal"),    QStringLiteral("float"),
        QStringLiteral("real"),   QStringLiteral("money"),   QStringLiteral("smallmoney"), QStringLiteral("bit"),
        QStringLiteral("double")};
    static const QStringList texts{QStringLiteral("char"),     QStringLiteral("varchar"),  QStringLiteral("nchar"),
                                   QStringLiteral("nvarchar"), QStringLiteral("text"),     QStringLiteral("ntext"),
                                   QStringLiteral("clob"),     QStringLiteral("character")};
    // sp_columns adds " identity" to identity columns' type names.
    const QString name = typeName.section(u' ', 0, 0).toLower();
    // The prefix test also catches a type name that carries text after "numeric" in the same word.
    if (numbers.contains(name) || name.startsWith(QLatin1String("numeric")))
        return NullFill::Number;
    if (texts.contains(name))
        return NullFill::Text;
    return NullFill::None;
}

} // namespace

bool Transfere_Tabelas(const QString &strTabela, const QString &strSQL, db::Connection &connOrigem,
                       db::Connection &connDestino, QProgressBar *prgBarrita, const QVariantList &values) {
    const QString table = db::checkedIdentifier(strTabela);
    QString countKey = countKeyFor(table);

    QStringList columns;
    {
        // "where 1=0" returns no rows, only the destination's column names.
        db::Reader r = connDestino.query(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=0"));
        for (int i = 0; i < r.columnCount(); ++i)
            if (!data::isKeyColumnName(r.columnName(i)))
                columns << db::checkedIdentifier(r.columnName(i));
        r.close();
    }

    if (prgBarrita)
        prgBarrita->setValue(0);
    const int count = ContaRegistos_lng(table, countKey, QString(), connOrigem);
    if (prgBarrita) {
        prgBarrita->setMinimum(0);
        // The extra 1 keeps the maximum above zero for an empty table.
        prgBarrita->setMaximum(count + 1);
    }

    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    const QString insert = QStringLiteral("insert into ") + table + QStringLiteral(" (") + columns.join(u',') +
                           QStringLiteral(") values (") + marks.join(u',') + u')';

    // The dialect's setup, when it has one, runs on the source before the SELECT that reads its
    // long values.
    const QString setup = connOrigem.dialect().longValueSetup();
    if (!setup.isEmpty())
        connOrigem.execute(setup);
    // strSQL goes after one blank, so it must be a full clause such as "where ..." or "order by
    // ...".
    db::Reader source = connOrigem.query(QStringLiteral("select * from ") + table + u' ' + strSQL, values);
    int copied = 0;
    while (source.next()) {
        if (prgBarrita) {
            // The count may fall short, for example when strSQL filters nothing out but rows were
            // added meanwhile, so the maximum is raised to keep setValue within range.
            if (prgBarrita->value() + 1 > prgBarrita->maximum())
                prgBarrita->setMaximum(prgBarrita->value() + 1);
            prgBarrita->setValue(prgBarrita->value() + 1);
        }
        QVariantList row;
        row.reserve(columns.size());
        for (const QString &c : columns) {
            // A destination column missing from the source throws; rows inserted before that stay
            // in the destination.
            if (!source.hasColumn(c))
                throw Error(errors::FieldNotFound,
                            QStringLiteral("A origem não tem o campo %1 da tabela %2").arg(c, table));
            row << source.value(c);
        }
        // Each row is inserted on its own, with values in the order of the columns list, matching
        // the "?" marks.
        connDestino.execute(insert, row);
        ++copied;
    }
    source.close();
    if (prgBarrita)
        prgBarrita->setValue(0);
    log::debug(zpCommon(), QStringLiteral("Transfere_Tabelas %1: %2 rows").arg(table).arg(copied));
    return true;
}

void LimpaCamposNulos(db::Connection &Coneccao, const QString &strTabela, int lngNumRegisto, const QString &strSQL_AND,
                      const QVariantList &values) {
    // The table name is spliced into the UPDATE text, so a name that is not an identifier ends the
    // call silently.
    if (!Coneccao.isOpen() || !db::isIdentifier(strTabela))
        return;
    QString condition;
    QVariantList conditionValues;
    // A nonzero lngNumRegisto wins over strSQL_AND; with both empty or zero, condition stays empty
    // and every row is updated.
    if (lngNumRegisto != 0) {
        condition = QStringLiteral("Numregisto = ?");
        conditionValues << lngNumRegisto;
    } else if (!strSQL_AND.trimmed().isEmpty()) {
        condition = QStringLiteral("Numregisto>0 ") + strSQL_AND;
        conditionValues = values;
    }
    QList<data::CatalogColumn> columns;
    try {
        columns = data::catalogColumns(Coneccao, strTabela);
    } catch (const Error &e) {
        log::warning(zpCommon(), QStringLiteral("LimpaCamposNulos: %1").arg(e.description()));
        // Without the column list there is nothing to update, so the failure is only logged.
        return;
    }
    for (const data::CatalogColumn &c : columns) {
        if (data::isKeyColumnName(c.name) || c.name.compare(QLatin1String("CONFPASSA"), Qt::CaseInsensitive) == 0 ||
            !db::isIdentifier(c.name))
            continue;
        const NullFill fill = fillFor(c.typeName);
        if (fill == NullFill::None)
            continue;
        QString sql = QStringLiteral("UPDATE ") + strTabela + QStringLiteral(" SET ") + c.name +
                      QStringLiteral(" = ? WHERE ") + c.name + QStringLiteral(" IS NULL");
        if (!condition.isEmpty())
            sql += QStringLiteral(" AND (") + condition + u')';
        // The fill value binds the SET "?" and comes before the condition's values. For a money
        // column Valor and lngNumRegisto 7, the text is "UPDATE T SET Valor = ? WHERE Valor IS
        // NULL AND (Numregisto = ?)", bound {0, 7}.
        QVariantList bound{fill == NullFill::Number ? QVariant(0) : QVariant(QStringLiteral(""))};
        bound << conditionValues;
        try {
            Coneccao.execute(sql, bound);
        } catch (const Error &e) {
            // A failing column is logged and the loop goes on with the next one.
            log::warning(zpCommon(),
                         QStringLiteral("LimpaCamposNulos %1.%2: %3").arg(strTabela, c.name, e.description()));
        }
    }
}

} // namespace zp::Gerex
