/*
 * Converts between numbers and texts with fixed separators, independent of regional settings.
 * Doubles and variants are formatted through an exact decimal: roundedDigits rounds its digit
 * string half away from zero, and formatDecimal adds the sign, the groups of three and the
 * separators; decimalText, FormatValores_str and Formata_Texto_Valor all end there. Reading runs
 * through scanNumber, to a double or to currency raw units. Arredonda, ArredondaDez and FDNum work
 * on the currency's raw four-decimal integer, and the reference-parameter overloads write
 * normalised defaults back to the caller.
 */
#include "common/text/numbers.h"

#include "common/text/decimaltext.h"
#include "common/text/strings.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <string>

namespace zp {

namespace {

// The decimal value rounded to `decimals` decimals, halves away from zero,
// as the digits of value * 10^decimals (no sign, no leading zeros but one).
std::string roundedDigits(const text::detail::Decimal &value, int decimals) {
    const std::string &digits = value.digits;
    // The value is digits × 10^exponent, so shift says how far the digits move to count in units
    // of 10^-decimals; a non-negative shift only appends zeros.
    const long shift = value.exponent + decimals;
    std::string whole;
    if (digits.empty()) {
        whole = "0";
    } else if (shift >= 0) {
        whole = digits + std::string(size_t(shift), '0');
    } else {
        // keep is how many leading digits survive; e.g. 1.005 (digits "1005", exponent -3) at 2
        // decimals gives shift -1, keep 3 and whole "100", and the dropped '5' rounds it up to
        // "101".
        const long keep = long(digits.size()) + shift;
        bool up = false;
        // A negative keep drops every digit below the rounding position, giving 0 with no
        // round-up; keep 0 (0.005 at 2 decimals) keeps nothing but rounds up on the first digit,
        // giving "1".
        if (keep >= 0) {
            whole = digits.substr(0, size_t(keep));
            up = keep < long(digits.size()) && digits[size_t(keep)] >= '5';
        }
        if (whole.empty())
            whole = "0";
        if (up) {
            long i = long(whole.size()) - 1;
            while (i >= 0 && whole[size_t(i)] == '9')
                whole[size_t(i--)] = '0';
            if (i < 0)
                whole.insert(whole.begin(), '1');
            else
                ++whole[size_t(i)];
        }
    }
    const auto first = whole.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : whole.substr(first);
}

QString formatDecimal(const text::detail::Decimal &value, int decimals, const QString &groupSeparator,
                      const QString &decimalSeparator, bool alwaysSeparator) {
    std::string digits = roundedDigits(value, decimals);
    // Pads so that at least one integer digit remains: digits "5" with 2 decimals become "005",
    // split into "0" and "05".
    if (long(digits.size()) <= decimals)
        digits.insert(0, size_t(decimals + 1) - digits.size(), '0');
    const QString all = QString::fromStdString(digits);
    const QString integer = all.left(all.size() - decimals);
    const QString fraction = all.right(decimals);

    QString out;
    // The sign is written only when the rounded digits are not all zero, so -0.001 at 2 decimals
    // formats as "0.00".
    if (value.negative && digits.find_first_not_of('0') != std::string::npos)
        out += QLatin1Char('-');
    // lead is the size of the first group, 1 to 3: seven digits give 1, so 1234567 becomes
    // 1,234,567.
    const qsizetype lead = integer.size() % 3 == 0 ? 3 : integer.size() % 3;
    out += integer.left(lead);
    for (qsizetype i = lead; i < integer.size(); i += 3)
        out += groupSeparator + integer.mid(i, 3);
    if (decimals > 0 || alwaysSeparator)
        out += decimalSeparator;
    out += fraction;
    return out;
}

// The number a variant holds as an exact decimal; false when it holds none.
bool decimalOfVariant(const QVariant &v, text::detail::Decimal &out) {
    if (text::isNumberType(v)) {
        // Floating types go through their shortest decimal text, so 0.1 is taken as exactly 0.1.
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            return text::detail::shortestDecimal(v.toDouble(), out);
        out = text::detail::scanNumber(v.toString()); // whole numbers, exactly
        return true;
    }
    if (v.typeId() != QMetaType::QString)
        return false;
    // Every character must belong to the number: sign, digits with ","
    // between them, "." and decimals; blanks only around it.
    static const QRegularExpression number(QStringLiteral("^ *[+-]?(\\d[\\d,]*(\\.\\d*)?|\\.\\d+) *$"));
    const QString text = v.toString();
    if (!number.match(text).hasMatch())
        return false;
    // The pattern has already limited blanks to the ends and "," to places after a digit, so
    // trimming and dropping every "," leaves a plain number: "1,234.5" becomes "1234.5".
    QString plain = text::trimBlanks(text);
    plain.remove(QLatin1Char(','));
    out = text::detail::scanNumber(plain);
    return true;
}

} // namespace

namespace text {

bool isWholeNumberType(int typeId) {
    switch (typeId) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::SChar:
    case QMetaType::UChar: return true;
    default: return false;
    }
}

bool isNumberType(const QVariant &value) {
    const int id = value.typeId();
    return isWholeNumberType(id) || id == QMetaType::Double || id == QMetaType::Float;
}

QString decimalText(double value, int decimals, const QString &groupSeparator, const QString &decimalSeparator,
                    bool alwaysSeparator) {
    detail::Decimal d;
    if (!detail::shortestDecimal(value, d))
        return QString();
    return formatDecimal(d, decimals, groupSeparator, decimalSeparator, alwaysSeparator);
}

double readNumber(const QString &text) { return detail::toDouble(detail::scanNumber(text)); }

Currency readCurrency(const QString &text, bool *inRange) {
    qint64 raw = 0;
    // toRaw reports false when the exact value does not fit the currency's raw integer; the result
    // is then the default Currency.
    const bool ok = detail::toRaw(detail::scanNumber(text), detail::Rounding::HalfToEven, raw);
    if (inRange)
        *inRange = ok;
    return ok ? Currency::fromRaw(raw) : Currency();
}

} // namespace text

namespace Tessun {

Currency Arredonda(Currency Num, int NumCasas, int &Comp) {
    if (Comp == 0)
        Comp = 12;
    if (Comp < 0)
        throw Error(errors::InvalidProcedureCall);
    if (NumCasas < 0 || NumCasas > 4) {
        ui::messageBox(QStringLiteral("O Número de casas Decimais tem que ser  entre (0 e 4)"), ui::mb::OKOnly);
        return Currency();
    }
    return Num.roundedHalfAwayFromZero(NumCasas);
}

// Copies the temporary into a local so the lvalue overload can write its default back, which lets
// callers pass a literal or omit Comp.
Currency Arredonda(Currency Num, int NumCasas, int &&Comp) {
    int comp = Comp;
    return Arredonda(Num, NumCasas, comp);
}

QString FDNum(Currency Numero, int &NumDec, int &Align, int &MCompRet, QString &SMil, QString &SDec) {
    if (text::isBlank(SMil))
        SMil = QStringLiteral(",");
    if (text::isBlank(SDec))
        SDec = QStringLiteral(".");
    if (Align == 0)
        Align = 1;
    if (MCompRet == 0)
        MCompRet = 3;
    NumDec = std::clamp(NumDec, 0, 6);

    // Magnitude rounded to NumDec decimals, halves away from zero, without
    // leaving the currency's digits (so the extremes format too).
    const qint64 raw = Numero.raw();
    const bool negative = raw < 0;
    unsigned __int128 magnitude = negative ? (unsigned __int128)(-(__int128)raw) : (unsigned __int128)raw;
    unsigned __int128 scaled; // the value times 10^NumDec
    // The raw integer holds value × 10^4. Five or six decimals multiply exactly; fewer divide by
    // 10^(4 - NumDec) with rounding.
    if (NumDec >= 4) {
        scaled = magnitude;
        for (int i = 4; i < NumDec; ++i)
            scaled *= 10;
    } else {
        unsigned __int128 unit = 1;
        for (int i = NumDec; i < 4; ++i)
            unit *= 10;
        scaled = magnitude / unit;
        // A remainder of at least half a unit rounds the magnitude up, which is half away from
        // zero for the signed value. With 2 decimals the unit is 100: raw 12350 leaves 50 and
        // gives 124 (1.24), while raw 12345 gives 123.
        if ((magnitude % unit) * 2 >= unit)
            ++scaled;
    }
    unsigned __int128 decimalUnit = 1;
    for (int i = 0; i < NumDec; ++i)
        decimalUnit *= 10;
    const quint64 whole = quint64(scaled / decimalUnit);
    const quint64 fraction = quint64(scaled % decimalUnit);

    const QString digits = QString::number(whole);
    const QString groupSeparator = SMil == QLatin1String("SSM") ? QString() : SMil;
    QString number;
    if (negative && scaled != 0)
        number += QLatin1Char('-');
    const qsizetype lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    number += digits.left(lead);
    for (qsizetype i = lead; i < digits.size(); i += 3)
        number += groupSeparator + digits.mid(i, 3);
    number += SDec;
    if (NumDec > 0)
        number += QString::number(fraction).rightJustified(NumDec, QLatin1Char('0'));

    int width = 0;
    switch (MCompRet) {
    case 1: width = 8; break;
    case 2: width = 14; break;
    case 3: width = 18; break;
    default: return QString();
    }
    if (number.size() >= width)
        return number.left(width);
    return Align == 2 ? number.rightJustified(width, QLatin1Char(' ')) : number.leftJustified(width, QLatin1Char(' '));
}

QString FDNum(Currency Numero, int NumDec, int Align, int MCompRet, const QString &SMil, const QString &SDec) {
    QString mil = SMil;
    QString dec = SDec;
    return FDNum(Numero, NumDec, Align, MCompRet, mil, dec);
}

QString CurToSQL(Currency curValue) { return curValue.toText(); }

Currency ArredondaDez(Currency Numero, int UpDown) {
    const qint64 whole = Arredonda(Numero, 0).raw() / Currency::Scale;
    // C++ % keeps the dividend's sign, so -37 gives -37 - (-7) = -30, also towards zero.
    const qint64 down = whole - whole % 10; // towards zero
    if (UpDown < 1)
        return Currency::fromInteger(down);
    // Ten further from zero even when the units were already 0: 37 and 30 both give 40, and -37
    // gives -40. The sum is taken in 128 bits so that leaving the qint64 range can be detected.
    const __int128 up = whole < 0 ? (__int128)down - 10 : (__int128)down + 10;
    if (up > std::numeric_limits<qint64>::max() || up < std::numeric_limits<qint64>::min())
        throw Error(errors::Overflow);
    return Currency::fromInteger(qint64(up));
}

int BoolToInt(bool MValor) { return MValor ? 1 : 0; }

bool IntToBool(int MValor) {
    if (MValor == 1)
        return true;
    if (MValor != 0)
        ui::messageBox(QStringLiteral("Esta Função só deve ser utilizada com valores de 1 e 0"), ui::mb::OKOnly);
    return false;
}

} // namespace Tessun

namespace Gerex {

QString Formata_Texto_Valor(QVariant &VarTexto, qint32 lngCasaDecimais, bool blnComSeparaMilhares) {
    const int decimals = lngCasaDecimais >= 1 && lngCasaDecimais <= 10 ? int(lngCasaDecimais) : 0;
    text::detail::Decimal value;
    if (!decimalOfVariant(VarTexto, value)) {
        // The caller's variant becomes 0, and the reset Decimal has empty digits, which
        // roundedDigits formats as 0.
        VarTexto = QVariant(0);
        value = text::detail::Decimal{};
    }
    return formatDecimal(value, decimals, blnComSeparaMilhares ? QStringLiteral(",") : QString(), QStringLiteral("."),
                         false);
}

QString AcertaDecimais(QString &strValor) {
    qsizetype last = -1; // the last character that is no digit
    for (qsizetype i = strValor.size() - 1; i >= 0; --i) {
        const QChar c = strValor.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            last = i;
            break;
        }
    }
    // A lone leading sign is no decimal point, so "-12" becomes "-12.000000", and an empty text
    // gets ".000000". Otherwise the characters after the last non-digit are counted: "12,5" has
    // one and gets five zeros.
    const bool leadingSign = last == 0 && (strValor.at(0) == QLatin1Char('-') || strValor.at(0) == QLatin1Char('+'));
    if (last < 0 || leadingSign)
        strValor += QStringLiteral(".000000");
    else if (const qsizetype decimals = strValor.size() - 1 - last; decimals < 6)
        strValor += QString(6 - decimals, QLatin1Char('0'));
    return strValor;
}

QString FormatValores_str(double dblValor, int lngDecimais, const QString &strSeparador_Decimas,
                          const QString &strSeparador_Grupos) {
    const int decimals = lngDecimais >= 0 && lngDecimais <= 6 ? lngDecimais : 0;
    return text::decimalText(dblValor, decimals, strSeparador_Grupos, strSeparador_Decimas, true);
}

} // namespace Gerex

namespace MainMod {

Currency Texto_Para_Valor_cur(const QString &texto, const QString &sepMilhar, const QString &sepDecimal) {
    const QString trimmed = text::trimBlanks(texto);
    QString work;
    work.reserve(trimmed.size());
    for (QChar c : trimmed) {
        QString piece(c);
        // A blank is compared as an empty text, so blanks are dropped here only when sepMilhar is
        // empty; otherwise they are left for readCurrency, which ignores blanks.
        if ((c == QLatin1Char(' ') ? QString() : piece) == sepMilhar)
            piece.clear();
        if (piece == sepDecimal)
            piece = QStringLiteral(".");
        work += piece;
    }
    return text::readCurrency(work);
}

} // namespace MainMod

} // namespace zp
