#pragma once
// Work on the rows of a report list: the next order number, copying to
// another list, moving a row's contents, merging equal rows, and the checked
// rows as a condition of a where clause.
//
// Amounts in cells are written with "," between thousands and "." before the
// decimals and read with MainMod::Texto_Para_Valor_cur(text, ",", ".").
// Sub-item k is column k + 1 (cell k). Rows and sub-item numbers are 16-bit
// numbers here: more than 32,767 rows throw zp::Error 6.

#include <QString>
#include <QVariantList>

namespace zp::ui {
class ReportListView;
} // namespace zp::ui

namespace zp::Gerex {

// The largest leading number of sub-item intColuna over the rows, plus 1,
// rounded half to even (at least 1). Throws zp::Error 380 for a sub-item
// outside the columns (when the list has rows), 6 for a result above 32,767.
int Proxima_Ordem_EDI_int(zp::ui::ReportListView &lvwListVieww, int intColuna);

// Adds the source's columns (caption, width, alignment; no key or tag) at
// the destination's right end and, with blnPassaRegistos_da_Origem, its rows
// at the end: own text, check state (when the destination shows check boxes)
// and sub-items 1 to (source columns - 1) under the same sub-item numbers.
// A null source does nothing.
void LVW_Copiar_para_Outro(zp::ui::ReportListView *lvwOriggem, zp::ui::ReportListView &lvwDesttino,
                           bool blnPassaRegistos_da_Origem = true);

// Swaps the sub-items of the selected row with the row above (blnParaCima)
// and selects it, then, with blnParaBaixo, with the row below of the row
// then selected. Own texts, checks, tags and colours stay. A move that cannot
// be made ends the routine; nothing is reported.
void LVW_PassaRegisto_Cima_Baixo(zp::ui::ReportListView &lvwOriggem, bool blnParaCima, bool blnParaBaixo);

// Merges rows equal in every column but sub-item intColunaAcumuladora,
// adding up that sub-item (written with three decimals, "1,234.500"): the
// list is sorted by each column in turn and neighbouring equal rows merge.
// Sorting ends on, by the sort column it had. Lets pending events run after
// each sort; stops when the list is gone. Throws zp::Error 380 for a
// sub-item outside the columns, 6 when a sum leaves the currency range.
void LVW_AcumularColuna(zp::ui::ReportListView &lvwListita, int intColunaAcumuladora);

// " And (strCampo='text' or strCampo='text') " for the checked rows' own
// texts (apostrophes doubled), "" when none is checked. strCampo must be a
// column name or alias.column, else zp::Error 5.
QString lvw_Gerar_SQL_str(zp::ui::ReportListView &lvwListta, const QString &strCampo);
// The same with placeholders: " And (strCampo=? or strCampo=?) ", the texts
// appended to values in row order. More values in all than a statement may
// bind on the program's databases (2,100, SQL Server's limit) throw zp::Error
// 6 and leave values unchanged.
QString lvw_Gerar_SQL_str(zp::ui::ReportListView &lvwListta, const QString &strCampo, QVariantList &values);

// The most values one statement may bind on every database the program uses.
constexpr int MaxBoundValues = 2100;

} // namespace zp::Gerex
