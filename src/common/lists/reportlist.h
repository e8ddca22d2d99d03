#pragma once
// Report-list set-up from a column list, and row colouring.
//
// Column list: one entry per column, each ended by "/" (the last may lack
// it), fields separated by ",": caption, width in twips, alignment letter
// ("E" left, "D" right, "C" centre; only the last character counts), key,
// tag. A non-blank key becomes key + "_" + caption; a key "DATA" or "VALOR"
// (any case) also adds a zero-width hidden sort column after all visible
// ones: caption "DATA_"/"VALOR_" + caption, key caption + "_Especial_Order",
// the same trimmed tag. At most 41 hidden sort columns.

#include "common/data/mainmod.h" // MainMod::blnLVW_Grelha: grid lines of the lists set up here

#include <QString>
#include <QtGlobal>

namespace zp::ui {
class ReportListView;
} // namespace zp::ui

namespace zp::Gerex {

// The most hidden sort columns one list holds.
constexpr int MaxHiddenSortColumns = 41;

// Empties the list (rows and headers) and builds its headers from the column list.
// On a failure it stops, shows a critical message box ("Duplicação de
// Campos" for a duplicate key, else the error's description) and returns.
void Cria_lvwLISTA(zp::ui::ReportListView &lvwLisTTview, const QString &strNome_Comp_Alinha_KEY_BARRAdireita);

// Selects the row at the position strRegSelect (1 = first row; its leading
// number rounded half to even) and gives each of its cells the colour
// Cores (a colour number) and the weight blnBold. A position that names no
// row changes nothing. Lets pending events run after selecting.
void LVW_Lista_Cor_Registo(zp::ui::ReportListView &LVWlistass, qint32 Cores, const QString &strRegSelect, bool blnBold);

} // namespace zp::Gerex
