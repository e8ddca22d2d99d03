#pragma once
// Writes an export grid as the first sheet of an .xlsx workbook: each cell's
// value (ToCellValue), font and horizontal alignment, widths of A:Z from the
// widest line of each column (up to a maximum).
//
// Invariants a change must keep:
// - the library opens its output by name, so it is only given the name of
//   our own descriptor of a save file's private temporary beside the target
//   (fs::SaveFile::writerName, which needs /proc: without it the export
//   fails saying so), never a path another user could redirect;
//   the temporary is synced and renamed over the target only once complete:
//   a failed write leaves an earlier file as it was and no temporary behind;
// - numbers are written with a dot under every locale;
// - texts are always string cells, never formulas.

#include "printing/preview/exportgrid.h"

#include <QString>
#include <functional>

namespace zp::printing {

struct WorkbookError {
    int number = 0;      // the library's error number
    QString description; // in Portuguese, the library's or system's own text in brackets
};

// progress(cells done) is called after each row. False on failure, with the
// library's error number and description in *error (a failure of our own
// file steps as the library's "creating the file", described from the
// system's error: a missing folder, no permission, a full disk...).
// The sheet is named after documentName (sheetNameFor).
bool writeWorkbook(const QString &path, const GridLayout &grid, const std::function<void(qint64)> &progress = {},
                   WorkbookError *error = nullptr, const QString &documentName = QString());

// The sheet's name for a document: its name with the characters a sheet's
// name may not hold ([ ] : * ? / \ and controls) as blanks, without
// apostrophes and blanks at either end, cut to 31 characters; "Folha1" when
// nothing is left.
QString sheetNameFor(const QString &documentName);

// The Portuguese description of one of the library's error numbers.
QString libraryErrorDescription(int number);

// The width, in the sheet's character units, of a column whose widest text
// is `twips` wide, at most 100.
double columnWidthFor(double twips);

} // namespace zp::printing
