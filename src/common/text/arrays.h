#pragma once
// Sorting an array of variants in place.

#include <QVariantList>

namespace zp::Tessun {

// Exchange sort over the whole array: ascending when ordType is 1, else
// descending; equal elements keep their order. Numbers compare by value,
// texts by character codes (case distinct), a number is less than a text, an
// empty element (QVariant()) counts as 0 against a number and as "" against a
// text, and any comparison with a null element (QVariant::fromValue(nullptr))
// is false, so it is never exchanged. Other values compare as their text. An
// empty array throws zp::Error 9 (subscript out of range).
void SortArray(QVariantList &aArray, qint32 ordType);

} // namespace zp::Tessun
