#pragma once
// Fixed-width amount text for the value field.

#include "common/text/currency.h"

#include <QString>

namespace zp::FuncCtrl {

// curValor rounded to intDecimais decimals (halves away from zero), written
// with "," between groups of three and "." before the decimals (the point
// also when there are none), then every "," replaced by the first character
// of strSeparadorMilhares and every "." by that of strSeparadorDecimal (an
// empty separator gives a space); left-justified in 30 characters for
// intAlinhamento 1, right-justified for 2, cut to 30 characters; any other
// alignment gives 30 characters of code 0.
QString Formata_Valor_Alinhado_str(Currency curValor, int intAlinhamento, int intDecimais,
                                   const QString &strSeparadorDecimal, const QString &strSeparadorMilhares);

} // namespace zp::FuncCtrl
