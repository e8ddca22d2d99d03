/*
 * Implements Currency's conversions and arithmetic on its raw count of ten-thousandths.
 * Intermediate results are computed in 128-bit integers and passed through fromWide, which throws
 * Overflow unless they fit in 64 bits. divideRounded provides the two rounding modes used by
 * multiplication and by rounding to fewer decimals. Doubles and texts reach the raw count through
 * the decimal helpers.
 */
#include "common/text/currency.h"

#include "common/text/decimaltext.h"
#include "platform/error.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>

namespace zp {

namespace {

using text::detail::Decimal;
using text::detail::Rounding;

Currency fromWide(__int128 value) {
    if (value > std::numeric_limits<qint64>::max() || value < std::numeric_limits<qint64>::min())
        throw Error(errors::Overflow);
    return Currency::fromRaw(qint64(value));
}

constexpr qint64 powerOfTen(int n) {
    qint64 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// value / divisor rounded to a whole number.
__int128 divideRounded(__int128 value, __int128 divisor, Rounding rounding) {
    const bool negative = value < 0;
    // Rounding works on the magnitude, so a negative value rounds exactly as its positive mirror
    // does.
    const unsigned __int128 magnitude = negative ? (unsigned __int128)(-value) : (unsigned __int128)value;
    unsigned __int128 q = magnitude / (unsigned __int128)divisor;
    const unsigned __int128 r = magnitude % (unsigned __int128)divisor;
    // Doubling the remainder avoids halving the divisor. Rounding 1.2345 (raw 12345) to 3 decimals
    // uses divisor 10: q is 1234 and r is 5, so twice equals the divisor. Away from zero gives
    // 1235; to even keeps 1234, because q is even.
    const unsigned __int128 twice = r * 2;
    if (rounding == Rounding::HalfAwayFromZero) {
        if (twice >= (unsigned __int128)divisor)
            ++q;
    } else if (twice > (unsigned __int128)divisor || (twice == (unsigned __int128)divisor && (q & 1))) {
        ++q;
    }
    return negative ? -(__int128)q : (__int128)q;
}

Currency rounded(qint64 raw, int decimals, Rounding rounding) {
    // Decimals below 0 act as 0 and above 4 as 4.
    decimals = std::clamp(decimals, 0, 4);
    if (decimals == 4)
        return Currency::fromRaw(raw);
    const qint64 unit = powerOfTen(4 - decimals);
    // Multiplying back by unit keeps the result in ten-thousandths. Rounding up near the range's
    // ends can overflow, and fromWide then throws.
    return fromWide(divideRounded(raw, unit, rounding) * unit);
}

} // namespace

Currency Currency::fromInteger(qint64 whole) { return fromWide((__int128)whole * Scale); }

bool Currency::tryFromDouble(double value, Currency &out) {
    // The shortest decimal of the double, so 2.345 is 2.345.
    Decimal d;
    if (!text::detail::shortestDecimal(value, d))
        return false;
    qint64 raw = 0;
    // A false from either helper leaves out untouched.
    if (!text::detail::toRaw(d, Rounding::HalfToEven, raw))
        return false;
    out = fromRaw(raw);
    return true;
}

Currency Currency::fromDouble(double value) {
    Currency c;
    if (!tryFromDouble(value, c))
        throw Error(errors::Overflow);
    return c;
}

Currency Currency::fromText(const QString &text, bool *ok) {
    // Accepts surrounding spaces, an optional sign, "12", "12." and ".5"; rejects "1e3", "1,5" and
    // grouped digits.
    static const QRegularExpression pattern(QStringLiteral("^ *[+-]?(\\d+(\\.\\d*)?|\\.\\d+) *$"));
    qint64 raw = 0;
    // The pattern is tested first, so scanNumber only sees text that matched.
    const bool good = pattern.match(text).hasMatch() &&
                      text::detail::toRaw(text::detail::scanNumber(text), Rounding::HalfToEven, raw);
    if (ok)
        *ok = good;
    return good ? fromRaw(raw) : Currency();
}

// Both / and % truncate toward zero, so both parts carry m_raw's sign: -1.25 (raw -12500) gives -1
// plus -0.25.
double Currency::toDouble() const { return double(m_raw / Scale) + double(m_raw % Scale) / double(Scale); }

QString Currency::toText() const {
    const bool negative = m_raw < 0;
    // The magnitude is taken in 128 bits so that the minimum can be negated.
    const unsigned __int128 magnitude = negative ? (unsigned __int128)(-(__int128)m_raw) : (unsigned __int128)m_raw;
    QString out = negative ? QStringLiteral("-") : QString();
    out += QString::number(quint64(magnitude / Scale));
    quint64 fraction = quint64(magnitude % Scale);
    if (fraction != 0) {
        QString digits = QString::number(fraction).rightJustified(4, QLatin1Char('0'));
        // A fraction of 5000 gives "5000", which is trimmed to "5".
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        out += QLatin1Char('.') + digits;
    }
    return out;
}

Currency Currency::roundedHalfAwayFromZero(int decimals) const {
    return rounded(m_raw, decimals, Rounding::HalfAwayFromZero);
}

Currency Currency::roundedHalfToEven(int decimals) const { return rounded(m_raw, decimals, Rounding::HalfToEven); }

// Negating the minimum does not fit, so fromWide throws.
Currency Currency::operator-() const { return fromWide(-(__int128)m_raw); }

Currency Currency::operator+(Currency other) const { return fromWide((__int128)m_raw + other.m_raw); }

Currency Currency::operator-(Currency other) const { return fromWide((__int128)m_raw - other.m_raw); }

Currency Currency::operator*(Currency other) const {
    // The raw product has eight decimals; dividing by Scale brings it back to four. For 1.5 times
    // 0.0001, 15000 / 10000 gives q 1 and r 5000, an exact half with q odd, so the result is
    // 0.0002.
    return fromWide(divideRounded((__int128)m_raw * other.m_raw, Scale, Rounding::HalfToEven));
}

Currency Currency::operator*(qint64 factor) const { return fromWide((__int128)m_raw * factor); }

double Currency::operator/(Currency other) const {
    if (other.m_raw == 0)
        throw Error(errors::DivisionByZero);
    // The two scales cancel, so the raw values can be divided directly.
    return double(m_raw) / double(other.m_raw);
}

} // namespace zp
