#pragma once
// Reads an .xlsx workbook back: unzipped with libzip, its first sheet, shared
// strings and styles parsed with QXmlStreamReader.

#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

namespace zp::printing::testing {

struct XlsxFont {
    QString name;
    double size = 0;
    bool bold = false, italic = false, underline = false;
};

struct XlsxStyle {
    int fontId = 0;
    int numFmtId = 0;
    QString formatCode; // of a custom number format
    QString horizontal; // "" when not set
    bool wrap = false;
};

struct XlsxCell {
    QString type;  // the t attribute: "s" shared string, "" number, ...
    QString value; // a shared string resolved to its text
    int style = 0;
    bool formula = false;
};

struct Workbook {
    bool ok = false;
    QString reason;
    QStringList sheetNames;        // in the workbook's order
    QMap<QString, XlsxCell> cells; // by reference ("A1")
    QStringList strings;
    std::vector<XlsxFont> fonts;
    std::vector<XlsxStyle> styles;
    QMap<int, double> widths; // 1-based column -> width

    const XlsxCell *cell(const QString &ref) const;
    XlsxStyle styleOf(const QString &ref) const;
    XlsxFont fontOf(const QString &ref) const;
};

Workbook readWorkbook(const QString &path);

} // namespace zp::printing::testing
