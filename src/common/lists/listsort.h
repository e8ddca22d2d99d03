#pragma once
// Hidden sort columns filled from their visible columns, and sorting by a
// clicked column header.
//
// A date column's hidden sort cell holds the date as "yyyy-mm-dd"; a value
// column's holds the value key of lists::valueSortKey with 6 decimals, so
// the list's character comparison gives the order of the dates and amounts.

#include <QtGlobal>

namespace zp::ui {
class ReportListView;
} // namespace zp::ui

namespace zp::Gerex {

// Writes the hidden sort cells of every row (lngRegisto_LVW 0) or of the row
// at that position (1 = first) from the visible date and value cells; a date
// cell that does not read as a date leaves its sort cell as it was. Returns
// at once when no column key begins with "DATA" or "VALOR". A sorted list
// is sorted once, at the end; sorting ends on. Throws zp::Error, changing
// nothing: 6 for a position or row count above 32,767, 35600 for a position
// that names no row, 9 for more than 100 keyed columns.
void Carrega_Lista_CamposESPCIAL(zp::ui::ReportListView &lvwLisTTview, qint32 lngRegisto_LVW = 0);

// Sorts the list by the clicked header (1 = first; a date or value column by
// its hidden sort column), descending and ascending in turn, marking the
// header " (Des.)" or " (Asc.)" after removing the other headers' markers.
// One toggle serves every list of the run; the first call sorts descending.
// Lets pending events run, then gives the list the focus if it still exists.
// Reports nothing: a step that fails is skipped.
void OrdenaLista(zp::ui::ReportListView &lvwLisTTview, int intColumnHeader_Index_CLICK);

// The toggle shared by every list (1 = the last call sorted descending), and
// a setter for tests that need a known start.
int sortToggle();
void setSortToggleForTests(int value);

} // namespace zp::Gerex
