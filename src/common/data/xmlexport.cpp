/*
 * Writes every row of a table to "<table>.xml" in the destination folder as a rowset document: a
 * schema section with one AttributeType per column, typed from the catalogue, then one z:row per
 * row whose attributes hold the non-null values. XML_Exportar_Tabelas_bln reads the catalogue and
 * the rows, ordered by NumRegisto. It steps the reader onto the first row, so an empty table
 * writes no file. rowColumns then picks each column's attribute name, writeSchema sets each
 * column's kind from the catalogue, and writeRows formats the values by that kind. Any name or
 * value holding a character XML cannot carry stops the export, the reason is logged, and commit()
 * is not reached.
 */
#include "common/data/xmlexport.h"
#include "platform/fs/files.h"

#include "common/data/schemascripts.h"
#include "common/data/xmlnames.h"
#include "platform/core/log.h"
#include "platform/db/dialect.h"
#include "platform/db/identifier.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamWriter>
#include <optional>

namespace zp::Gerex {

namespace {

enum class XmlKind { Integer, Number, Boolean, DateTime, Text, Binary };

// Pairs a result column with the attribute that carries it in each row and the kind that decides
// how its values are formatted.
struct XmlColumn {
    QString name;      // the column's own name
    QString attribute; // its attribute name in the rows
    XmlKind kind = XmlKind::Text;
};

// A name that can stand as an attribute of a row as it is: a name by the
// rules every XML 1.0 reader takes (the fourth edition's; the fifth's wider
// ones, such as "Valor€", are refused by strict parsers), without ":" and
// not taken by XML itself (xml..., xmlns).
bool isPlainXmlName(const QString &name) {
    // "xml" in any case is refused as a prefix, so "XmlData" gets a generated attribute name.
    if (name.isEmpty() || name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive))
        return false;
    const QList<uint> points = name.toUcs4();
    // The code points come from toUcs4, so a character outside the BMP is tested as one point
    // rather than as two halves.
    for (qsizetype i = 0; i < points.size(); ++i)
        if (!(i == 0 ? data::isXmlNameStart(points.at(i)) : data::isXmlNameChar(points.at(i))))
            return false;
    return true;
}

// The first character that an XML 1.0 document cannot hold (controls other
// than tab, CR and LF, lone surrogates) or that is a Unicode non-character
// (U+FDD0..U+FDEF, U+xFFFE, U+xFFFF); -1 when the text has none.
qint64 firstUnwritable(const QString &text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // A valid pair is judged as one code point: (c & 0xFFFE) == 0xFFFE catches U+1FFFF and the
        // other plane-end non-characters, which the BMP test below cannot see.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t c = QChar::surrogateToUcs4(u, text.at(i + 1).unicode());
            if ((c & 0xFFFE) == 0xFFFE)
                return c;
            ++i;
            continue;
        }
        if ((u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) || QChar::isSurrogate(u) || u >= 0xFFFE ||
            (u >= 0xFDD0 && u <= 0xFDEF))
            return u;
    }
    return -1;
}

// The width pads to four hex digits and toUpper upper-cases them: 1 gives "U+0001", 0x1FFFF gives
// "U+1FFFF".
QString codePoint(qint64 c) { return QStringLiteral("U+%1").arg(c, 4, 16, QChar(u'0')).toUpper(); }

// These are the namespace URIs that writeSchema binds to the prefixes s, dt, rs and z.
const QString kS = QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
const QString kDt = QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
const QString kRs = QStringLiteral("urn:schemas-microsoft-com:rowset");
// This points at the Schema element's id "RowsetSchema", so z:row takes the row type declared
// there.
const QString kZ = QStringLiteral("#RowsetSchema");

// The datatype element of one column, as ADO writes it.
XmlKind writeDatatype(QXmlStreamWriter &w, const data::CatalogColumn &c) {
    // The first word of the type name, lower-cased, picks the branch, and precision "max" is
    // written as 2147483647. The returned kind tells valueText how to format the column's values.
    const QString type = c.typeName.section(u' ', 0, 0).toLower();
    const QString size = c.precision == QLatin1String("max") ? QStringLiteral("2147483647") : c.precision;
    w.writeStartElement(kS, QStringLiteral("datatype"));
    XmlKind kind = XmlKind::Text;
    auto fixed = [&](const QString &dtType, const QString &maxLength, const QString &precision) {
        w.writeAttribute(kDt, QStringLiteral("type"), dtType);
        w.writeAttribute(kDt, QStringLiteral("maxLength"), maxLength);
        if (!precision.isEmpty())
            w.writeAttribute(kRs, QStringLiteral("precision"), precision);
        w.writeAttribute(kRs, QStringLiteral("fixedlength"), QStringLiteral("true"));
    };
    if (type == QLatin1String("int") || type == QLatin1String("integer")) {
        fixed(QStringLiteral("int"), QStringLiteral("4"), QStringLiteral("10"));
        kind = XmlKind::Integer;
    } else if (type == QLatin1String("smallint")) {
        fixed(QStringLiteral("i2"), QStringLiteral("2"), QStringLiteral("5"));
        kind = XmlKind::Integer;
    } else if (type == QLatin1String("tinyint")) {
        fixed(QStringLiteral("ui1"), QStringLiteral("1"), QStringLiteral("3"));
        kind = XmlKind::Integer;
    } else if (type == QLatin1String("bigint")) {
        fixed(QStringLiteral("i8"), QStringLiteral("8"), QStringLiteral("19"));
        kind = XmlKind::Integer;
    } else if (type.startsWith(QLatin1String("numeric")) || type == QLatin1String("decimal")) {
        w.writeAttribute(kDt, QStringLiteral("type"), QStringLiteral("number"));
        w.writeAttribute(kRs, QStringLiteral("dbtype"), QStringLiteral("numeric"));
        w.writeAttribute(kDt, QStringLiteral("maxLength"), QStringLiteral("19"));
        w.writeAttribute(kRs, QStringLiteral("scale"), c.scale.isEmpty() ? QStringLiteral("0") : c.scale);
        w.writeAttribute(kRs, QStringLiteral("precision"), size.isEmpty() ? QStringLiteral("18") : size);
        w.writeAttribute(kRs, QStringLiteral("fixedlength"), QStringLiteral("true"));
        kind = XmlKind::Number;
    } else if (type == QLatin1String("money") || type == QLatin1String("smallmoney")) {
        w.writeAttribute(kDt, QStringLiteral("type"), QStringLiteral("number"));
        w.writeAttribute(kRs, QStringLiteral("dbtype"), QStringLiteral("currency"));
        w.writeAttribute(kDt, QStringLiteral("maxLength"), QStringLiteral("8"));
        w.writeAttribute(kRs, QStringLiteral("precision"), QStringLiteral("19"));
        w.writeAttribute(kRs, QStringLiteral("fixedlength"), QStringLiteral("true"));
        kind = XmlKind::Number;
    } else if (type == QLatin1String("float") || type == QLatin1String("double") || type == QLatin1String("real")) {
        fixed(QStringLiteral("float"), QStringLiteral("8"), QStringLiteral("15"));
        kind = XmlKind::Number;
    } else if (type == QLatin1String("bit") || type == QLatin1String("boolean")) {
        fixed(QStringLiteral("boolean"), QStringLiteral("2"), QString());
        kind = XmlKind::Boolean;
    } else if (type == QLatin1String("datetime") || type == QLatin1String("date") ||
               type == QLatin1String("smalldatetime")) {
        w.writeAttribute(kDt, QStringLiteral("type"), QStringLiteral("dateTime"));
        w.writeAttribute(kRs, QStringLiteral("dbtype"), QStringLiteral("timestamp"));
        w.writeAttribute(kDt, QStringLiteral("maxLength"), QStringLiteral("16"));
        w.writeAttribute(kRs, QStringLiteral("scale"), QStringLiteral("3"));
        w.writeAttribute(kRs, QStringLiteral("precision"), QStringLiteral("23"));
        w.writeAttribute(kRs, QStringLiteral("fixedlength"), QStringLiteral("true"));
        kind = XmlKind::DateTime;
    } else if (type == QLatin1String("image") || type == QLatin1String("varbinary") ||
               type == QLatin1String("binary") || type == QLatin1String("blob")) {
        w.writeAttribute(kDt, QStringLiteral("type"), QStringLiteral("bin.hex"));
        w.writeAttribute(kDt, QStringLiteral("maxLength"),
                         type == QLatin1String("varbinary") || type == QLatin1String("binary")
                             ? (size.isEmpty() ? QStringLiteral("2147483647") : size)
                             : QStringLiteral("2147483647"));
        // Only varbinary and image/blob can be long: a varbinary of unknown or max size is marked
        // long, while a fixed binary never is.
        if (type != QLatin1String("binary") && (size.isEmpty() || size == QLatin1String("2147483647")))
            w.writeAttribute(kRs, QStringLiteral("long"), QStringLiteral("true"));
        kind = XmlKind::Binary;
    } else {
        // Every other type, including the empty type of a column absent from the catalogue, is
        // written as a string. An "n" prefix marks Unicode and drops dbtype "str"; nvarchar with
        // precision "50" gives maxLength 50, neither long nor fixed.
        const bool unicode = type.startsWith(u'n');
        const bool isLong = type == QLatin1String("text") || type == QLatin1String("ntext") ||
                            type == QLatin1String("clob") || size.isEmpty() || size == QLatin1String("2147483647");
        w.writeAttribute(kDt, QStringLiteral("type"), QStringLiteral("string"));
        if (!unicode)
            w.writeAttribute(kRs, QStringLiteral("dbtype"), QStringLiteral("str"));
        w.writeAttribute(kDt, QStringLiteral("maxLength"), isLong ? QStringLiteral("2147483647") : size);
        if (isLong)
            w.writeAttribute(kRs, QStringLiteral("long"), QStringLiteral("true"));
        if (type == QLatin1String("char") || type == QLatin1String("nchar"))
            w.writeAttribute(kRs, QStringLiteral("fixedlength"), QStringLiteral("true"));
    }
    // maybenull is written only for NOT NULL columns; nullable ones leave it out.
    if (!c.nullable)
        w.writeAttribute(kRs, QStringLiteral("maybenull"), QStringLiteral("false"));
    w.writeEndElement();
    return kind;
}

QDateTime readDateTime(const QVariant &v) {
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    const QString text = v.toString().trimmed();
    // fromString needs the whole text to match a format, so the form with milliseconds is tried
    // first and the bare date last.
    for (const QString &format : {QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
                                  QStringLiteral("yyyy-MM-ddTHH:mm:ss"), QStringLiteral("yyyy-MM-dd")}) {
        const QDateTime dt = QDateTime::fromString(text, format);
        if (dt.isValid())
            return dt;
    }
    // An invalid result makes valueText fall back to the value's own text.
    return QDateTime();
}

QString valueText(const QVariant &v, XmlKind kind) {
    switch (kind) {
    case XmlKind::Integer: return v.toString();
    case XmlKind::Number:
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        return v.toString();
    case XmlKind::Boolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case XmlKind::DateTime: {
        const QDateTime dt = readDateTime(v);
        return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : v.toString();
    }
    // toHex gives lower-case hex digits, two per byte.
    case XmlKind::Binary: return QString::fromLatin1(v.toByteArray().toHex());
    case XmlKind::Text: break;
    }
    return v.toString();
}

// The columns of the rows read: each with its attribute name, its own
// where it can stand as one, else "c" and its number from 0 (made unique),
// its own name going in rs:name. Nothing when a name holds a character XML
// cannot carry (logged).
std::optional<QList<XmlColumn>> rowColumns(const db::Reader &r, const QString &table) {
    QList<XmlColumn> columns;
    QSet<QString> taken;
    for (int i = 0; i < r.columnCount(); ++i) {
        const QString name = r.columnName(i);
        if (const qint64 bad = firstUnwritable(name); bad >= 0) {
            log::warning(zpCommon(), QStringLiteral("XML_Exportar_Tabelas_bln: %1, coluna %2: o nome tem o "
                                                    "carácter %3, que o XML não admite; ficheiro não escrito")
                                         .arg(table)
                                         .arg(i + 1)
                                         .arg(codePoint(bad)));
            return std::nullopt;
        }
        // Only a plain name becomes its own attribute; the others are filled in by the next loop.
        columns << XmlColumn{name, isPlainXmlName(name) ? name : QString(), XmlKind::Text};
        if (!columns.last().attribute.isEmpty())
            taken.insert(name);
    }
    for (int i = 0; i < columns.size(); ++i) {
        if (!columns.at(i).attribute.isEmpty())
            continue;
        // For the columns "A", "2x", "c1", "2x" cannot start a name, so index 1 gives "c1"; that
        // is taken by the third column, so it becomes "c1_".
        QString generated = u'c' + QString::number(i);
        while (taken.contains(generated))
            generated += u'_';
        taken.insert(generated);
        columns[i].attribute = generated;
    }
    return columns;
}

// The document's start and its schema: one s:AttributeType per column,
// whose kind it sets from the catalogue.
void writeSchema(QXmlStreamWriter &w, QList<XmlColumn> &columns, const QList<data::CatalogColumn> &catalog) {
    QHash<QString, data::CatalogColumn> byName;
    for (const data::CatalogColumn &c : catalog)
        byName.insert(c.name.toUpper(), c);
    // The namespaces are declared before the root element starts, so their declarations go on it.
    w.writeStartDocument();
    w.writeNamespace(kS, QStringLiteral("s"));
    w.writeNamespace(kDt, QStringLiteral("dt"));
    w.writeNamespace(kRs, QStringLiteral("rs"));
    w.writeNamespace(kZ, QStringLiteral("z"));
    w.writeStartElement(QStringLiteral("xml"));
    w.writeStartElement(kS, QStringLiteral("Schema"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("RowsetSchema"));
    w.writeStartElement(kS, QStringLiteral("ElementType"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("row"));
    w.writeAttribute(QStringLiteral("content"), QStringLiteral("eltOnly"));
    for (int i = 0; i < columns.size(); ++i) {
        const QString &name = columns.at(i).name;
        data::CatalogColumn c =
            byName.value(name.toUpper(), data::CatalogColumn{name, QString(), QString(), QString(), true});
        w.writeStartElement(kS, QStringLiteral("AttributeType"));
        w.writeAttribute(QStringLiteral("name"), columns.at(i).attribute);
        // rs:name carries the real name only when the attribute differs from it.
        if (columns.at(i).attribute != name)
            w.writeAttribute(kRs, QStringLiteral("name"), name);
        // rs:number counts columns from 1.
        w.writeAttribute(kRs, QStringLiteral("number"), QString::number(i + 1));
        if (c.nullable)
            w.writeAttribute(kRs, QStringLiteral("nullable"), QStringLiteral("true"));
        w.writeAttribute(kRs, QStringLiteral("writeunknown"), QStringLiteral("true"));
        columns[i].kind = writeDatatype(w, c);
        w.writeEndElement();
    }
    w.writeEmptyElement(kS, QStringLiteral("extends"));
    w.writeAttribute(QStringLiteral("type"), QStringLiteral("rs:rowbase"));
    w.writeEndElement(); // ElementType
    w.writeEndElement(); // Schema
}

// rs:data with one z:row per row, the reader on its first row, and the
// document's end. False when a value holds a character XML cannot carry:
// refused, never replaced, and the log says where it is.
bool writeRows(QXmlStreamWriter &w, db::Reader &r, const QList<XmlColumn> &columns, const QString &table) {
    // The index of NumRegisto, found once, so a log entry can name the row by its key; -1 when
    // there is none.
    const int keyColumn = [&] {
        for (int i = 0; i < columns.size(); ++i)
            if (columns.at(i).name.compare(QLatin1String("NumRegisto"), Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }();
    w.writeStartElement(kRs, QStringLiteral("data"));
    qint64 rowNumber = 0;
    // A do-while is used because the caller has already moved the reader onto the first row.
    do {
        ++rowNumber;
        w.writeEmptyElement(kZ, QStringLiteral("row"));
        for (int i = 0; i < columns.size(); ++i) {
            const QVariant v = r.value(i);
            // A null value gets no attribute; the missing attribute stands for Null in the row.
            if (v.isNull())
                continue;
            const QString text = valueText(v, columns.at(i).kind);
            if (const qint64 bad = firstUnwritable(text); bad >= 0) {
                const QString key =
                    keyColumn >= 0 ? QStringLiteral(" (NumRegisto %1)").arg(r.value(keyColumn).toString()) : QString();
                log::warning(zpCommon(), QStringLiteral("XML_Exportar_Tabelas_bln: %1, coluna \"%2\", linha %3%4: "
                                                        "o valor tem o carácter %5, que o XML não admite; "
                                                        "ficheiro não escrito")
                                             .arg(table, columns.at(i).name)
                                             .arg(rowNumber)
                                             .arg(key, codePoint(bad)));
                // The document is left unfinished; the caller then returns before commit().
                return false;
            }
            w.writeAttribute(columns.at(i).attribute, text);
        }
    } while (r.next());
    w.writeEndElement(); // rs:data
    w.writeEndElement(); // xml
    w.writeEndDocument();
    return true;
}

} // namespace

bool XML_Exportar_Tabelas_bln(const QString &strNomeTabela, const QString &strCaminhoDestino, db::Connection &Conn) {
    // The name goes into the query text and the file name, so only a plain identifier is accepted.
    if (!db::isIdentifier(strNomeTabela))
        return false;
    const QString fileName = QDir(strCaminhoDestino).filePath(strNomeTabela + QStringLiteral(".xml"));
    try {
        const QList<data::CatalogColumn> catalog = data::catalogColumns(Conn, strNomeTabela);
        const QString setup = Conn.dialect().longValueSetup();
        if (!setup.isEmpty())
            Conn.execute(setup);
        db::Reader r = Conn.query(QStringLiteral("select * from ") + strNomeTabela + Conn.dialect().noLock() +
                                  QStringLiteral("order by NumRegisto"));
        // The first row is read here to tell an empty table, whose earlier export file is removed
        // so it does not linger, and the call reports false.
        if (!r.next()) {
            r.close();
            if (QFile::exists(fileName) && !QFile::remove(fileName))
                log::warning(zpCommon(), QStringLiteral("XML_Exportar_Tabelas_bln: cannot remove %1").arg(fileName));
            return false;
        }
        std::optional<QList<XmlColumn>> columns = rowColumns(r, strNomeTabela);
        if (!columns)
            return false;

        fs::SaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        QXmlStreamWriter w(&file);
        w.setAutoFormatting(true);
        // A negative indent indents with tabs, one per level here.
        w.setAutoFormattingIndent(-1);
        writeSchema(w, *columns, catalog);
        const bool written = writeRows(w, r, *columns, strNomeTabela);
        r.close();
        // A refused value and a stream error both return before commit().
        if (!written || w.hasError())
            return false;
        return file.commit();
    } catch (const Error &e) {
        // Any zp::Error, from the catalogue, the query or the reader, gives false, with the reason
        // logged at debug level.
        log::debug(zpCommon(), QStringLiteral("XML_Exportar_Tabelas_bln %1: %2").arg(strNomeTabela, e.description()));
        return false;
    }
}

} // namespace zp::Gerex
