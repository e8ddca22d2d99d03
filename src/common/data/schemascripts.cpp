/*
 * Generates CREATE TABLE and CREATE INDEX scripts with bracketed names for a table, from its
 * catalogue entries. catalogColumns and catalogIndexes read the connection's catalogue into plain
 * records, scriptTable and scriptIndexes turn those records into statement text, and the Gerex
 * wrappers check the table name and chain the two steps. The table's key column is always scripted
 * as a numeric(18, 0) identity primary key, whatever its catalogue type.
 */
#include "common/data/schemascripts.h"

#include "common/text/strings.h"
#include "platform/db/dialect.h"
#include "platform/db/identifier.h"

#include <QStringList>

namespace zp::data {

namespace {

// A name inside [ ]: a "]" in it is doubled, so it cannot close the brackets.
QString bracketed(const QString &name) {
    // For example, a]b becomes [a]]b].
    QString inner = name;
    inner.replace(u']', QStringLiteral("]]"));
    return u'[' + inner + u']';
}

} // namespace

bool isKeyColumnName(const QString &name) {
    // Four key names, compared without case, including the NumRegsito spelling.
    const QString upper = name.toUpper();
    return upper == QLatin1String("NUMREGISTO") || upper == QLatin1String("NUMREGSITO") ||
           upper == QLatin1String("ID") || upper == QLatin1String("RECORD");
}

QString scriptTable(const QString &table, const QList<CatalogColumn> &columns) {
    db::checkedIdentifier(table);
    // No columns gives an empty script instead of a table without fields.
    if (columns.isEmpty())
        return QString();
    QString columnText;
    QString keyName;
    for (const CatalogColumn &c : columns) {
        QString type = c.typeName;
        // Any type starting with NUMERIC becomes numeric, and NVARCHAR and NTEXT become varchar
        // and text.
        if (type.left(7).toUpper() == QLatin1String("NUMERIC"))
            type = QStringLiteral("numeric");
        else if (type.compare(QLatin1String("NVARCHAR"), Qt::CaseInsensitive) == 0)
            type = QStringLiteral("varchar");
        else if (type.compare(QLatin1String("NTEXT"), Qt::CaseInsensitive) == 0)
            type = QStringLiteral("text");

        const QString upper = c.name.toUpper();
        // Key columns are left out of the column list. The last one met names the identity key,
        // and NumRegisto is used when there is none.
        if (upper == QLatin1String("RECORD"))
            keyName = QStringLiteral("Record");
        else if (upper == QLatin1String("ID"))
            keyName = QStringLiteral("ID");
        else if (upper == QLatin1String("NUMREGSITO"))
            keyName = QStringLiteral("NumRegsito");
        else if (upper == QLatin1String("NUMREGISTO"))
            keyName = QStringLiteral("NumRegisto");
        else {
            QString size;
            if (type.compare(QLatin1String("VARCHAR"), Qt::CaseInsensitive) == 0 ||
                type.compare(QLatin1String("CHAR"), Qt::CaseInsensitive) == 0)
                size = QStringLiteral(" (") + c.precision + QStringLiteral(") ");
            else if (type.compare(QLatin1String("NUMERIC"), Qt::CaseInsensitive) == 0)
                size = QStringLiteral(" (") + c.precision + u',' + c.scale + QStringLiteral(") ");
            // A nullable nvarchar column Nome of precision 50 gives ",[Nome]  [varchar]  (50) NULL
            // "; a non-nullable one gets no null clause.
            columnText += u',' + bracketed(c.name) + QStringLiteral(" ") + u' ' + bracketed(type) + u' ' + size +
                          (c.nullable ? QStringLiteral("NULL ") : QString());
        }
    }
    if (keyName.trimmed().isEmpty())
        keyName = QStringLiteral("NumRegisto");
    return QStringLiteral("CREATE TABLE [") + table + QStringLiteral("] ([") + keyName +
           QStringLiteral("] [numeric](18, 0) IDENTITY (1, 1) NOT NULL ") + columnText +
           QStringLiteral(" , CONSTRAINT [PRK_") + table + QStringLiteral("] PRIMARY KEY  NONCLUSTERED ([") + keyName +
           QStringLiteral("])  ON [PRIMARY]) ON [PRIMARY]");
}

QString scriptIndexes(const QString &table, const QList<CatalogIndex> &indexes) {
    db::checkedIdentifier(table);
    QString result;
    for (const CatalogIndex &ix : indexes) {
        // An index whose key list is just one key column name, such as NumRegisto, is skipped.
        if (isKeyColumnName(ix.keys.trimmed()))
            continue;
        QStringList pieces;
        Tessun::StripString(ix.keys, QStringLiteral(","), pieces);
        // Keys Nome,Data split into Nome and Data give "[Nome] ,[Data]"; an empty list of pieces
        // still gives "[] ".
        QString keyList = bracketed(pieces.value(0)) + u' ';
        for (qsizetype i = 1; i < pieces.size(); ++i)
            keyList += u',' + bracketed(pieces.at(i));
        // UNIQUE is added when the description contains lower-case unique, and each statement ends
        // with CRLF.
        result += QStringLiteral("Create ") +
                  (ix.description.contains(QLatin1String("unique")) ? QStringLiteral(" UNIQUE ") : QString()) +
                  QStringLiteral("INDEX ") + bracketed(ix.name) + QStringLiteral(" ON [dbo].") + bracketed(table) +
                  u' ' + QStringLiteral("( ") + keyList + QStringLiteral(") ") + QStringLiteral(" ON [PRIMARY] ") +
                  QStringLiteral("\r\n");
    }
    return result;
}

namespace {

// 0 stands for the unbounded length and is written as max.
QString sizeText(int value) { return value == 0 ? QStringLiteral("max") : QString::number(value); }

} // namespace

QList<CatalogColumn> catalogColumns(db::Connection &conn, const QString &table) {
    QList<CatalogColumn> columns;
    db::Reader r = conn.query(conn.dialect().tableColumns(), {table});
    while (r.next()) {
        CatalogColumn c;
        c.name = r.value(QStringLiteral("COLUMN_NAME")).toString();
        const QVariant typeName = r.value(QStringLiteral("TYPE_NAME"));
        const QVariant precision = r.value(QStringLiteral("PRECISION"));
        const QVariant scale = r.value(QStringLiteral("SCALE"));
        c.nullable = r.value(QStringLiteral("NULLABLE")).toInt() != 0;
        if (!precision.isNull()) {
            // The catalogue procedure's own row: type name as it stands.
            c.typeName = typeName.toString();
            const qint64 p = precision.toLongLong();
            // A precision of 0 or less, or 2147483647 and above, is written as max.
            c.precision = (p <= 0 || p >= 2147483647) ? QStringLiteral("max") : QString::number(p);
            c.scale = scale.isNull() ? QString() : scale.toString();
        } else {
            // A declared type text ("varchar(50)", "numeric(18,2)", "TEXT").
            const db::ColumnType t = db::catalogColumnType(typeName, precision, scale, 1);
            c.typeName = t.name;
            const bool text = t.name == QLatin1String("varchar") || t.name == QLatin1String("char") ||
                              t.name == QLatin1String("nvarchar") || t.name == QLatin1String("nchar");
            // With no parsed length, text types get max and numeric or decimal get 18. Numeric
            // with no parsed scale gets 0, so a bare numeric becomes (18,0).
            if (t.length >= 0)
                c.precision = sizeText(t.length);
            else if (text)
                c.precision = QStringLiteral("max"); // any length fits
            else if (t.name.startsWith(QLatin1String("numeric")) || t.name == QLatin1String("decimal"))
                c.precision = QStringLiteral("18");
            c.scale = t.scale >= 0 ? QString::number(t.scale)
                                   : (t.name.startsWith(QLatin1String("numeric")) ? QStringLiteral("0") : QString());
        }
        columns << c;
    }
    r.close();
    return columns;
}

QList<CatalogIndex> catalogIndexes(db::Connection &conn, const QString &table) {
    QList<CatalogIndex> indexes;
    const QString sql = conn.dialect().tableIndexes();
    // A dialect with no index query gives an empty list, and no statement is run.
    if (sql.isEmpty())
        return indexes;
    db::Reader r = conn.query(sql, {table});
    while (r.next())
        indexes << CatalogIndex{r.value(QStringLiteral("index_name")).toString(),
                                r.value(QStringLiteral("index_keys")).toString(),
                                r.value(QStringLiteral("index_description")).toString()};
    r.close();
    return indexes;
}

} // namespace zp::data

namespace zp::Gerex {

QString GetScripTABELA_str(db::Connection &connexas, const QString &strTabela) {
    db::checkedIdentifier(strTabela);
    // The table name is checked before the catalogue is read.
    return data::scriptTable(strTabela, data::catalogColumns(connexas, strTabela));
}

QString GetScripINDEXADOS_str(db::Connection &connexas, const QString &strTabela) {
    db::checkedIdentifier(strTabela);
    return data::scriptIndexes(strTabela, data::catalogIndexes(connexas, strTabela));
}

} // namespace zp::Gerex
