#include "common/text/decimaltext.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace zp::text::detail {

namespace {

constexpr long ExponentLimit = 100000; // far beyond any representable value

bool isIgnored(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n'); }

int digitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    int v = -1;
    if (u >= '0' && u <= '9')
        v = u - '0';
    else if (u >= 'a' && u <= 'f')
        v = u - 'a' + 10;
    else if (u >= 'A' && u <= 'F')
        v = u - 'A' + 10;
    return v >= 0 && v < base ? v : -1;
}

// A whole number in base 16 or 8, read up to the first character that is no digit.
Decimal scanWhole(const QString &s, qsizetype pos, int base) {
    // 128 bits leave room for one more digit after the value passes the quint64 maximum, so the
    // overflow test cannot wrap. Once the value is huge, further digits are only skipped.
    unsigned __int128 value = 0;
    bool huge = false;
    for (; pos < s.size(); ++pos) {
        const int d = digitValue(s.at(pos), base);
        if (d < 0)
            break;
        if (!huge) {
            value = value * unsigned(base) + unsigned(d);
            if (value > (unsigned __int128)std::numeric_limits<quint64>::max())
                huge = true;
        }
    }
    Decimal out;
    if (huge) {
        out.digits = "1";
        out.exponent = ExponentLimit; // out of every range
        return out;
    }
    out.digits = std::to_string(quint64(value));
    return out;
}

} // namespace

Decimal scanNumber(const QString &text) {
    QString s;
    s.reserve(text.size());
    // Blanks, tabs and newlines are dropped anywhere in the text, not only at its ends, so "1 000"
    // reads as 1000.
    for (QChar c : text)
        if (!isIgnored(c))
            s.append(c);

    Decimal out;
    if (s.size() >= 2 && s.at(0) == QLatin1Char('&')) {
        const QChar kind = s.at(1).toUpper();
        if (kind == QLatin1Char('H'))
            return scanWhole(s, 2, 16);
        if (kind == QLatin1Char('O'))
            return scanWhole(s, 2, 8);
        return out;
    }

    qsizetype pos = 0;
    if (pos < s.size() && (s.at(pos) == QLatin1Char('-') || s.at(pos) == QLatin1Char('+'))) {
        out.negative = s.at(pos) == QLatin1Char('-');
        ++pos;
    }
    bool seenPoint = false;
    long fractionDigits = 0;
    bool anyDigit = false;
    for (; pos < s.size(); ++pos) {
        const QChar c = s.at(pos);
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            anyDigit = true;
            // Leading zeros are not stored, but after the point they still count toward the scale:
            // "0.05" gives digits "5" and exponent -2.
            if (out.digits.empty() && c == QLatin1Char('0')) {
                if (seenPoint)
                    ++fractionDigits; // leading zero after the point still scales
                continue;
            }
            out.digits.push_back(char(c.unicode()));
            if (seenPoint)
                ++fractionDigits;
        } else if (c == QLatin1Char('.') && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    // A text with no digit, such as "-" or ".", is zero, and its sign is dropped.
    if (!anyDigit)
        return Decimal{};

    long exponent = 0;
    if (pos < s.size()) {
        const QChar e = s.at(pos).toUpper();
        if (e == QLatin1Char('E') || e == QLatin1Char('D')) {
            qsizetype p = pos + 1;
            bool negativeExponent = false;
            if (p < s.size() && (s.at(p) == QLatin1Char('-') || s.at(p) == QLatin1Char('+'))) {
                negativeExponent = s.at(p) == QLatin1Char('-');
                ++p;
            }
            bool expDigits = false;
            for (; p < s.size() && s.at(p).unicode() >= '0' && s.at(p).unicode() <= '9'; ++p) {
                expDigits = true;
                if (exponent < ExponentLimit)
                    exponent = exponent * 10 + (s.at(p).unicode() - '0');
            }
            if (expDigits && negativeExponent)
                exponent = -exponent;
            // An "E" or "D" with no digits after it adds nothing to the exponent: "5e" reads as 5.
            if (!expDigits)
                exponent = 0;
        }
    }
    // Example: "-12.50e2" gives digits "1250", two fraction digits and exponent 2, so the exponent
    // becomes 0 and the value is -1250.
    out.exponent = exponent - fractionDigits;
    if (out.digits.empty())
        out.negative = false;
    return out;
}

bool toRaw(const Decimal &value, Rounding rounding, qint64 &raw) {
    std::string digits = value.digits;
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        raw = 0;
        return true;
    }
    digits.erase(0, first);

    const unsigned __int128 limit = value.negative ? (unsigned __int128)std::numeric_limits<qint64>::max() + 1
                                                   : (unsigned __int128)std::numeric_limits<qint64>::max();

    // Raw counts ten-thousandths, so the digits are scaled by 10^(exponent+4). For 12.345 (digits
    // "12345", exponent -3) the scale is 1 and raw is 123450. For 1.23456 the scale is -1, so keep
    // is 5, the magnitude is 12345 and the dropped 6 rounds it to 12346.
    const long scale = value.exponent + 4; // power of ten applied to the digits
    unsigned __int128 magnitude = 0;
    if (scale >= 0) {
        if (long(digits.size()) + scale > 20)
            return false;
        for (char d : digits)
            magnitude = magnitude * 10 + unsigned(d - '0');
        for (long i = 0; i < scale; ++i)
            magnitude *= 10;
    } else {
        const long keep = long(digits.size()) + scale; // digits left of the cut
        if (keep > 20)
            return false;
        for (long i = 0; i < keep; ++i)
            magnitude = magnitude * 10 + unsigned(digits[i] - '0');
        const int firstDropped = keep >= 0 ? digits[keep] - '0' : 0;
        bool restNonZero = false;
        for (long i = std::max(keep + 1, 0L); i < long(digits.size()); ++i)
            if (digits[i] != '0') {
                restNonZero = true;
                break;
            }
        // With keep < 0 the first dropped digit is a padding zero: no rounding up.
        const bool up = rounding == Rounding::HalfAwayFromZero
                            ? firstDropped >= 5
                            : firstDropped > 5 || (firstDropped == 5 && (restNonZero || (magnitude & 1)));
        // Half to even rounds a bare 5 up only when the kept value is odd. 0.00005 (keep 0,
        // magnitude 0) stays 0 under HalfToEven and becomes 1 under HalfAwayFromZero.
        if (up)
            ++magnitude;
    }
    if (magnitude > limit)
        return false;
    raw = value.negative ? qint64(-(__int128)magnitude) : qint64(magnitude);
    return true;
}

double toDouble(const Decimal &value) {
    const auto first = value.digits.find_first_not_of('0');
    if (first == std::string::npos)
        return 0.0;
    std::string text = value.digits.substr(first) + "e" + std::to_string(value.exponent);
    double result = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    (void)end;
    // An exponent too large or too small for a double makes from_chars fail, and the result is
    // then 0.
    if (ec != std::errc())
        return 0.0;
    return value.negative ? -result : result;
}

bool shortestDecimal(double value, Decimal &out) {
    if (!std::isfinite(value))
        return false;
    char buffer[64];
    // to_chars with no format gives the shortest text that reads back as the same double. That
    // text may be in exponent form, such as "1e+20", which scanNumber reads through its "E"
    // branch.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc())
        return false;
    out = scanNumber(QString::fromLatin1(buffer, end - buffer));
    return true;
}

} // namespace zp::text::detail
