#pragma once
// Internal: exact decimal numbers read from text, and their conversion to
// currency ten-thousandths without going through binary floating point.

#include <QString>
#include <QtGlobal>
#include <string>

namespace zp::text::detail {

enum class Rounding { HalfToEven, HalfAwayFromZero };

// sign * digits * 10^exponent
struct Decimal {
    bool negative = false;
    std::string digits; // '0'..'9', may be empty (zero)
    long exponent = 0;
};

// Rounds to ten-thousandths; false when the result is outside the qint64 range.
bool toRaw(const Decimal &value, Rounding rounding, qint64 &raw);

// The number at the start of text by the reading rules of text::readNumber.
Decimal scanNumber(const QString &text);

// The decimal as a double (0 when beyond the double range).
double toDouble(const Decimal &value);

// The shortest decimal that reads back as the same double (2.345 is 2.345);
// false for NaN and infinities.
bool shortestDecimal(double value, Decimal &out);

} // namespace zp::text::detail
