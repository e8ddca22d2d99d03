#pragma once
// Filling a report list from a query, keeping its column widths in the
// per-user settings store, and the list-mode flags.
//
// Each column's tag names the field it shows (column 1: the row's own text).
// A column's kind comes from its key: a key starting "VALOR" (trimmed, any
// case) is a value column, one starting "DATA" a date column, one ending
// "Especial_Order" a hidden sort column; every other column shows its field
// as plain text. Value columns show the amount with two decimals ("1,234.50")
// and give their hidden sort column the value key of lists::valueSortKey
// with 4 decimals; date columns show "dd-mm-yyyy" and give their hidden sort
// column the field's text. Values become text without the locale
// (lists::valueText); a null gives an empty text and key.

#include <QString>
#include <QVariantList>

namespace zp::db {
class Connection;
} // namespace zp::db
namespace zp::ui {
class ReportListView;
} // namespace zp::ui

namespace zp::Gerex {

// Runs strSQLGeral on Conn and writes its records into the list. Modes
// (strAcciones): "" empties the list first and adds a row per record; "A"
// (either case) writes each record into the selected row, keeping its own
// text; "N" adds rows and selects and shows each new one; anything else adds
// rows. blnCheckBox checks each row written (in a list showing check boxes).
// Every record is converted before the list is touched: a refused query, a
// tag naming no field, an amount that does not read, or mode "A" without a
// selected row leave the list as it was and return false (no message). A
// blank query returns false at once. The SQL text is the caller's own: pass
// values through the overload below.
bool CarregaLVW_GERAL(zp::ui::ReportListView &lvwListaView, const QString &strSQLGeral, const QString &strAcciones,
                      zp::db::Connection &Conn, bool blnCheckBox = false);
// The same with the query's "?" placeholders bound to values, the only road
// for typed or stored values.
bool CarregaLVW_GERAL(zp::ui::ReportListView &lvwListaView, const QString &strSQLGeral, const QVariantList &values,
                      const QString &strAcciones, zp::db::Connection &Conn, bool blnCheckBox = false);

// Stores each column's width in twips ("." decimals) under section
// strNomeForm, key = the list's objectName + "_" + column number (1 = first).
// An unnamed list stores nothing.
void LVW_Lista_SaveSettings(zp::ui::ReportListView &LVWlistass, const QString &strNomeForm);
// Gives each column with a stored entry that width; other columns keep
// theirs. An unnamed list reads nothing.
void LVW_Lista_GetSettings(zp::ui::ReportListView &LVWlistass, const QString &strNomeForm);

// Clears the three list-mode flags of MainMod; nothing in the list changes.
void LVW_LISTA_Inverte_Check(zp::ui::ReportListView &LVWlistass, bool blnCom_Rato = true);

} // namespace zp::Gerex
