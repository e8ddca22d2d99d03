#pragma once
// How a printed value reads on the page: the one place the document layer
// and the export grid take a value's text from.

#include <QString>
#include <QVariant>

namespace zp::printing {

// Text as given; other values as the system locale writes them (numbers with
// up to 15 significant digits, dates in the short format, amounts with 4 decimals).
QString printedText(const QVariant &value);

} // namespace zp::printing
