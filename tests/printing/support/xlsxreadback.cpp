/*
 * Reads an .xlsx file back into a Workbook for tests. readWorkbook opens the zip, copies the
 * workbook, first sheet, shared strings and styles entries into memory and closes it, then parses
 * them. Shared strings are parsed before the sheet because readSheet resolves "s" cells by index
 * into book.strings; styles fill the font and style lists that cells refer to by number. On
 * failure reason is set and ok stays false, and cell, styleOf and fontOf then find nothing and
 * give default-built values.
 */
#include "printing/support/xlsxreadback.h"

#include <QFile>
#include <QXmlStreamReader>
#include <zip.h>

namespace zp::printing::testing {

namespace {

// Fills bytes with the whole entry, sized from zip_stat; false when the entry is absent, cannot be
// opened, or the read comes up short.
bool readEntry(zip_t *archive, const char *name, QByteArray &bytes) {
    zip_stat_t stat;
    if (zip_stat(archive, name, 0, &stat) != 0)
        return false;
    zip_file_t *file = zip_fopen(archive, name, 0);
    if (!file)
        return false;
    bytes.resize(qsizetype(stat.size));
    const zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
    zip_fclose(file);
    return read == zip_int64_t(stat.size);
}

// An element with no val, such as <b/>, counts as on; val="0" turns it off.
bool flag(const QXmlStreamAttributes &a) {
    const QStringView v = a.value(QStringLiteral("val"));
    return v.isEmpty() || v != QLatin1String("0");
}

// Each <si> gives one string made of all the <t> texts inside it joined together, so text split
// into several runs comes back whole. An empty xml gives no strings.
void readStrings(const QByteArray &xml, QStringList &strings) {
    QXmlStreamReader in(xml);
    QString current;
    while (!in.atEnd()) {
        in.readNext();
        if (in.isStartElement() && in.name() == QLatin1String("si"))
            current.clear();
        else if (in.isStartElement() && in.name() == QLatin1String("t"))
            current += in.readElementText();
        else if (in.isEndElement() && in.name() == QLatin1String("si"))
            strings << current;
    }
}

void readSheetNames(const QByteArray &xml, QStringList &names) {
    QXmlStreamReader in(xml);
    while (!in.atEnd()) {
        in.readNext();
        if (in.isStartElement() && in.name() == QLatin1String("sheet"))
            names << in.attributes().value(QStringLiteral("name")).toString();
    }
}

// numFmt codes are gathered into codes so each <xf> can copy its formatCode; an id with no numFmt
// seen before that xf gets an empty code. Each <font> inside <fonts> starts a new entry that later
// child elements fill, so a font's position matches the fontId that points to it. <font> outside
// <fonts> is ignored.
void readStyles(const QByteArray &xml, Workbook &book) {
    QXmlStreamReader in(xml);
    QMap<int, QString> codes;
    bool inFonts = false, inCellXfs = false;
    while (!in.atEnd()) {
        in.readNext();
        const QStringView name = in.name();
        if (in.isEndElement()) {
            if (name == QLatin1String("fonts"))
                inFonts = false;
            if (name == QLatin1String("cellXfs"))
                inCellXfs = false;
            continue;
        }
        if (!in.isStartElement())
            continue;
        const QXmlStreamAttributes a = in.attributes();
        if (name == QLatin1String("numFmt")) {
            codes.insert(a.value(QStringLiteral("numFmtId")).toInt(), a.value(QStringLiteral("formatCode")).toString());
        } else if (name == QLatin1String("fonts")) {
            inFonts = true;
        } else if (name == QLatin1String("cellXfs")) {
            inCellXfs = true;
        } else if (inFonts && name == QLatin1String("font")) {
            book.fonts.push_back({});
        } else if (inFonts && !book.fonts.empty()) {
            XlsxFont &f = book.fonts.back();
            if (name == QLatin1String("b"))
                f.bold = flag(a);
            else if (name == QLatin1String("i"))
                f.italic = flag(a);
            else if (name == QLatin1String("u"))
                f.underline = a.value(QStringLiteral("val")) != QLatin1String("none");
            else if (name == QLatin1String("sz"))
                f.size = a.value(QStringLiteral("val")).toDouble();
            else if (name == QLatin1String("name"))
                f.name = a.value(QStringLiteral("val")).toString();
        } else if (inCellXfs && name == QLatin1String("xf")) {
            XlsxStyle s;
            s.fontId = a.value(QStringLiteral("fontId")).toInt();
            s.numFmtId = a.value(QStringLiteral("numFmtId")).toInt();
            s.formatCode = codes.value(s.numFmtId);
            book.styles.push_back(s);
        } else if (inCellXfs && name == QLatin1String("alignment") && !book.styles.empty()) {
            book.styles.back().horizontal = a.value(QStringLiteral("horizontal")).toString();
            book.styles.back().wrap = a.value(QStringLiteral("wrapText")) == QLatin1String("1");
        }
    }
}

// A <col> sets the width for every column from min to max; e.g. min=2 max=4 width=12 gives columns
// 2, 3 and 4 a width of 12. Each <c> registers a cell by its r, and the <f>, <v> or inline <t>
// that follow belong to that cell. A shared-string index out of range resolves to an empty string.
void readSheet(const QByteArray &xml, Workbook &book) {
    QXmlStreamReader in(xml);
    QString ref;
    while (!in.atEnd()) {
        in.readNext();
        if (!in.isStartElement())
            continue;
        const QStringView name = in.name();
        const QXmlStreamAttributes a = in.attributes();
        if (name == QLatin1String("col")) {
            const int first = a.value(QStringLiteral("min")).toInt();
            const int last = a.value(QStringLiteral("max")).toInt();
            for (int c = first; c <= last; ++c)
                book.widths.insert(c, a.value(QStringLiteral("width")).toDouble());
        } else if (name == QLatin1String("c")) {
            ref = a.value(QStringLiteral("r")).toString();
            XlsxCell cell;
            cell.type = a.value(QStringLiteral("t")).toString();
            cell.style = a.value(QStringLiteral("s")).toInt();
            book.cells.insert(ref, cell);
        } else if (name == QLatin1String("f")) {
            // operator[] creates the cell when no <c> set ref.
            book.cells[ref].formula = true;
        } else if (name == QLatin1String("v") || name == QLatin1String("t")) {
            XlsxCell &cell = book.cells[ref];
            cell.value = in.readElementText();
            if (cell.type == QLatin1String("s"))
                cell.value = book.strings.value(cell.value.toInt());
        }
    }
}

} // namespace

// The pointer points into cells and stays valid until cells changes; nullptr when ref is absent.
const XlsxCell *Workbook::cell(const QString &ref) const {
    const auto it = cells.constFind(ref);
    return it == cells.constEnd() ? nullptr : &*it;
}

// A missing cell or a style index out of range gives a default XlsxStyle, whose fontId 0 leads
// fontOf to the first font.
XlsxStyle Workbook::styleOf(const QString &ref) const {
    const XlsxCell *c = cell(ref);
    return c && c->style >= 0 && std::size_t(c->style) < styles.size() ? styles[std::size_t(c->style)] : XlsxStyle{};
}

XlsxFont Workbook::fontOf(const QString &ref) const {
    const XlsxStyle s = styleOf(ref);
    return s.fontId >= 0 && std::size_t(s.fontId) < fonts.size() ? fonts[std::size_t(s.fontId)] : XlsxFont{};
}

Workbook readWorkbook(const QString &path) {
    Workbook book;
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        book.reason = QStringLiteral("not a zip archive (%1)").arg(code);
        return book;
    }
    QByteArray workbook, sheet, strings, styles;
    const bool haveWorkbook = readEntry(archive, "xl/workbook.xml", workbook);
    const bool haveSheet = readEntry(archive, "xl/worksheets/sheet1.xml", sheet);
    // A missing shared strings entry leaves strings empty, which readStrings turns into an empty
    // list.
    readEntry(archive, "xl/sharedStrings.xml", strings); // absent without strings
    const bool haveStyles = readEntry(archive, "xl/styles.xml", styles);
    zip_close(archive);
    // All three must be present; only then is anything parsed.
    if (!haveWorkbook || !haveSheet || !haveStyles) {
        book.reason = QStringLiteral("workbook, sheet or styles missing");
        return book;
    }
    readSheetNames(workbook, book.sheetNames);
    readStrings(strings, book.strings);
    readStyles(styles, book);
    readSheet(sheet, book);
    book.ok = true;
    return book;
}

} // namespace zp::printing::testing
