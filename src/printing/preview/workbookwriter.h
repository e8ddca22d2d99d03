#pragma once
// Writes an export grid as the first sheet of an .xlsx workbook: each cell's
// value (ToCellValue), font and horizontal alignment, widths of A:Z from the
// widest line of each column (up to a maximum).
//
// Invariants a change must keep:
// - the library writes only inside a private folder of ours (0700), since it
//   opens its file by name; the bytes are then copied through the file layer
//   into a private temporary beside the target, checked against what the
//   library wrote, and renamed over the target only once complete: a failed
//   write leaves an earlier file as it was and no temporary behind;
// - texts are always string cells, never formulas.

#include "printing/preview/exportgrid.h"

#include <QString>
#include <functional>

namespace zp::printing {

struct WorkbookError {
    int number = 0; // the library's error number
    QString description;
};

// progress(cells done) is called after each row. False on failure, with the
// library's error number and description in *error.
bool writeWorkbook(const QString &path, const GridLayout &grid, const std::function<void(qint64)> &progress = {},
                   WorkbookError *error = nullptr);

// The width, in the sheet's character units, of a column whose widest text
// is `twips` wide, at most 100.
double columnWidthFor(double twips);

} // namespace zp::printing
