#pragma once
// Sort keys that the report lists compare character by character.
//
// A value key is |amount| as 15 integer digits (the whole currency range),
// ".", and 6 or 4 decimals; a negative amount is "-" followed by that text
// with each digit d written as 9 - d. "-" sorts before "0" and the inverted
// digits run backwards, so the order of the keys is the numeric order of the
// amounts, whatever the locale: 1234.5 gives "000000000001234.500000" (6
// decimals) or "000000000001234.5000" (4), -5 gives "-999999999999994.999999".

#include "common/text/currency.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace zp::lists {

// The value key of an amount with 4 or 6 decimals (other counts throw
// zp::Error 5).
QString valueSortKey(Currency amount, int decimals);

// The date key of a date: "yyyy-mm-dd".
QString dateSortKey(const QDate &date);

// A database value as text, without the locale: "" for a null, numbers as
// their shortest C-locale text, dates "yyyy-mm-dd", date-times
// "yyyy-mm-dd hh:mm:ss", times "hh:mm:ss", texts as they stand.
QString valueText(const QVariant &value);

// A database value read as an amount: numbers exactly as currency, texts as
// "[-|+]digits[.digits]" after trimming blanks. False when it does not read
// (a null reads as 0).
bool readAmount(const QVariant &value, Currency &amount);

} // namespace zp::lists
