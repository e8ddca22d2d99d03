#pragma once
// The authorised-entity selector of the equivalence windows.

#include <QString>

namespace zp {
class SelOpta;
} // namespace zp

namespace zp::network {

// The selector's text expression: Codigo, " - " and Descricao joined with the
// concatenation operator of the database the connection settings name.
QString entitySelectorText();

// Fills the selector with one entry per row of ClientesBVX in code order,
// keyed by Codigo (Carregar_ESEL); a failure leaves it as Carregar_ESEL left it.
void fillEntitySelector(SelOpta &selector);

} // namespace zp::network
