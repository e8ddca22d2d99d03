#pragma once
// The export grid without widgets: the item log's texts laid out with one
// column for each distinct x and one row for each distinct y in page order,
// the texts of the cells, and the value each cell becomes in a workbook.
//
// Invariants a change must keep:
// - sorting is stable: items that compare equal keep their order;
// - columns and rows count from 1 (0 is the header row and column);
// - numbers read the same whatever the locale: "," only between groups of
//   three digits, "." before the decimals.

#include "printing/itemlog.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <vector>

namespace zp::printing {

// A grid cell's alignment, with the grid's codes.
namespace gridalign {
constexpr int Default = 0, Left = 1, Centre = 4, Right = 7;
} // namespace gridalign

struct GridCell {
    bool hasItem = false; // no item: blank in the default font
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
    std::vector<GridCell> cells; // row by row

    // row 1..rows, column 1..columns
    GridCell &at(int row, int column) { return cells[std::size_t(row - 1) * columns + (column - 1)]; }
    const GridCell &at(int row, int column) const { return cells[std::size_t(row - 1) * columns + (column - 1)]; }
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

// The text a cell shows for a logged value: texts as they are, numbers with
// "," between groups of three and "." before decimals, dates "dd-mm-yyyy".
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
    QDate date;
    bool wrap = false; // a text of several lines
};

// A number text in the program's form: blanks around, sign, digits ("," only
// between groups of three), optional "." and decimals.
bool isNumberText(const QString &text);

// The value of a grid cell's text: right-aligned numbers become numbers,
// dd-mm-yyyy dates (from 1900) not right-aligned become dates, all else text.
CellValue ToCellValue(const QString &text, int alignCode);

} // namespace zp::printing
