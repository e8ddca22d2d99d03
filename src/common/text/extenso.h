#pragma once
// Amounts of money in Portuguese words, in euros and centimos.

#include "common/text/currency.h"

#include <QString>
#include <QVariant>

namespace zp::Tessun {

// The amount, rounded to cents (halves away from zero), in words from 0 to
// 999,999,999.99, with the blanks of the word pieces kept: 0 gives
// " Zero Euros", 1,000 "Mil  Euros" (two blanks). Negative amounts, amounts of
// 999,999,999.995 or more, and values that are no number (a text must read
// wholly as a number with "." as decimal point) give "". Cambio is not read:
// the words always name euros.
QString Extenso(const QVariant &Var0, const QString &Cambio = QString());
QString Extenso(Currency Var0, const QString &Cambio = QString());

} // namespace zp::Tessun
