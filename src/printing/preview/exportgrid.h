#pragma once
// The export grid without widgets: the item log's texts laid out with one
// column for each distinct x and one row for each distinct y in page order,
// the texts of the cells, and the value each cell becomes in a workbook.
//
// Invariants a change must keep:
// - sorting is stable: items that compare equal keep their order;
// - columns and rows count from 1 (0 is the header row and column);
// - a cell shows its value as the page showed it (cPrinter::printedText);
// - only cells that hold an item are stored, so memory follows the items,
//   never columns x rows;
// - a number text is read in the forms the program prints numbers with: the
//   regional one, "1,234.56", and with a decimal comma also "1.234,56".

#include "printing/itemlog.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <vector>

namespace zp::printing {

// A grid cell's alignment, with the grid's codes.
namespace gridalign {
constexpr int Default = 0, Left = 1, Centre = 4, Right = 7;
} // namespace gridalign

// A cell that holds an item; cells without one are blank in the default font.
struct GridCell {
    int row = 0, column = 0; // from 1
    QString text;
    QString fontName;
    int fontSize = 0;
    bool bold = false, italic = false, underline = false;
    int align = gridalign::Default;
};

// The cells of the grid without its header row and column.
struct GridLayout {
    int columns = 0;
    int rows = 0;
    std::vector<GridCell> cells; // those with an item, by row, then column

    // The cell at row 1..rows, column 1..columns; nullptr when it has no item.
    const GridCell *find(int row, int column) const;
};

// The header of grid column n (1 A, 26 Z, 27 AA, 702 ZZ, 703 AAA); "" below 1.
QString columnLetters(int column);

// The text the "L" sort orders by: the page "0"-padded to 8, then PosY with
// 2 decimals "0"-padded to 18. False when PosY has no such text.
bool rowSortText(const PrintedItem &item, QString &text);

// Orders the items, equal ones keeping their order: mode "C" by PosX, "L" by
// the row sort text, any other by ItemKey (texts by character codes).
void SortPrintedItems(const QString &mode, QList<PrintedItem> &items);

// Sets GridCol and GridRow of every item and leaves the items in row order;
// returns the column and row counts.
void AssignGridCells(QList<PrintedItem> &items, int &columns, int &rows);

// The text a cell shows for a logged value: the text the page showed.
QString gridText(const QVariant &content);

// The cells for items placed by AssignGridCells; a later item in the same
// cell replaces the text and the settings it carries.
GridLayout FillPreviewGrid(const QList<PrintedItem> &items, int columns, int rows);

// The whole layout of an item log.
GridLayout layoutItemLog(const QString &path);

// What a cell becomes in a workbook.
struct CellValue {
    enum Kind { Text, Number, Date } kind = Text;
    QString text; // Text: CR LF already made LF
    double number = 0;
    QString numberFormat; // Number: the decimals and grouping shown; "" general
    QDate date;
    bool wrap = false; // a text of several lines
};

// A number read from a text as it was printed.
struct NumberText {
    double value = 0;
    int decimals = 0;     // digits after the decimal separator
    bool grouped = false; // with a separator between groups of three
};

// Reads a number text: blanks around, a sign, digits (a group separator only
// between groups of three), and a decimal separator with its decimals, in
// one of the forms the program prints numbers with, tried in this order: the
// regional form of locale, "1,234.56", and where the regional decimal
// separator is a comma "1.234,56" (or blanks between groups). The value is
// the nearest double to the decimal written.
bool readNumberText(const QString &text, NumberText *number = nullptr, const QLocale &locale = QLocale());

// The spreadsheet number format showing a number as its text did: "" (general)
// for a whole number without groups, else "#,##0" / "0.00" / "#,##0.00" forms.
QString numberFormatFor(const NumberText &number);

// The value of a grid cell's text: right-aligned numbers become numbers,
// dd-mm-yyyy dates (from 1900) not right-aligned become dates, all else text.
CellValue ToCellValue(const QString &text, int alignCode);
// The same with the user's locale made once by the caller.
CellValue ToCellValue(const QString &text, int alignCode, const QLocale &locale);

} // namespace zp::printing
