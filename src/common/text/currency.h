#pragma once
// Currency: a signed 64-bit count of ten-thousandths (exactly four decimals).
// Range -922,337,203,685,477.5808 to 922,337,203,685,477.5807. Arithmetic that
// leaves the range throws zp::Error (errors::Overflow); nothing wraps silently.

#include <QString>
#include <QtGlobal>
#include <compare>
#include <limits>

namespace zp {

class Currency {
public:
    static constexpr qint64 Scale = 10000;

    constexpr Currency() = default;
    // A whole number; every 32-bit value fits.
    constexpr Currency(int whole) : m_raw(qint64(whole) * Scale) {}

    static constexpr Currency fromRaw(qint64 tenThousandths) {
        Currency c;
        c.m_raw = tenThousandths;
        return c;
    }
    static constexpr Currency min() { return fromRaw(std::numeric_limits<qint64>::min()); }
    static constexpr Currency max() { return fromRaw(std::numeric_limits<qint64>::max()); }

    // A whole number; throws Overflow when it does not fit.
    static Currency fromInteger(qint64 whole);
    // Nearest value with four decimals, an exact half going to the even digit.
    // Throws Overflow for values outside the range and for NaN.
    static Currency fromDouble(double value);
    // As fromDouble, but returns false (and leaves out untouched) instead of throwing.
    static bool tryFromDouble(double value, Currency &out);
    // Reads "[-|+]digits[.digits]" exactly, with "." as the decimal point and
    // no grouping; more than four decimals round with halves to even.
    // Gives 0 and *ok = false for any other text or a value outside the range.
    static Currency fromText(const QString &text, bool *ok = nullptr);

    constexpr qint64 raw() const { return m_raw; }
    double toDouble() const;
    // Shortest decimal text: "-", the integer digits, and "." with the fraction's
    // digits when it is not zero (1234.5, -0.25, 12, 0).
    QString toText() const;

    // Rounded to 0..4 decimals; values beyond the range of decimals are clamped.
    Currency roundedHalfAwayFromZero(int decimals) const;
    Currency roundedHalfToEven(int decimals) const;

    constexpr bool isZero() const { return m_raw == 0; }
    constexpr bool isNegative() const { return m_raw < 0; }

    Currency operator-() const;
    Currency operator+(Currency other) const;
    Currency operator-(Currency other) const;
    // The exact product rounded to four decimals, halves to even.
    Currency operator*(Currency other) const;
    Currency operator*(qint64 factor) const;
    // Quotient as a double; a zero divisor throws error 11 (division by zero).
    double operator/(Currency other) const;
    Currency &operator+=(Currency other) { return *this = *this + other; }
    Currency &operator-=(Currency other) { return *this = *this - other; }

    friend constexpr bool operator==(Currency a, Currency b) = default;
    friend constexpr std::strong_ordering operator<=>(Currency a, Currency b) = default;

private:
    qint64 m_raw = 0;
};

} // namespace zp
