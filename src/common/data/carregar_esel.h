#pragma once
// Filling an option selector from a table.

#include <QString>

namespace zp {
class SelOpta;
} // namespace zp

namespace zp::Gerex {

// Assigns "" to the selector's Lista, then, over a connection of its own
// (Abre_Connexao with its defaults), runs "Select <key>,<text> as Texto from
// <table><where><order>" and assigns the key:text list of the rows (a null
// value counts as ""). When the connection does not open, Lista stays ""
// (the connection dialog has been shown). strTabela and strCampo_Chave must
// be plain identifiers; strCampo_Texto, strWhere (with its leading " where ")
// and strOrder (with its leading " order by ") are program constants.
// A failure while reading throws zp::Error with Lista left "".
// Returns "".
QString Carregar_ESEL(SelOpta &esel_Object, const QString &strTabela, const QString &strCampo_Chave,
                      const QString &strCampo_Texto, const QString &strWhere, const QString &strOrder);

} // namespace zp::Gerex
