/*
 * Turns amounts and dates into texts whose character order matches the order of their values, and
 * reads database variants as text or as Currency. valueSortKey works on the raw ten-thousandths.
 * It pads the integer part and the fraction separately, then inverts every digit of a negative
 * amount. valueText and readAmount switch on the variant's type id; a null or invalid variant
 * gives "" or zero.
 */
#include "common/lists/sortkeys.h"

#include "common/text/strings.h"
#include "platform/error.h"

#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <cmath>

namespace zp::lists {

namespace {
constexpr int IntegerDigits = 15; // 922,337,203,685,477 has 15
} // namespace

QString valueSortKey(Currency amount, int decimals) {
    // Only 4 or 6 decimals keep every key the same width, which character comparison needs.
    if (decimals != 4 && decimals != 6)
        throw Error(errors::InvalidProcedureCall, QStringLiteral("Número de casas decimais inválido"));
    const qint64 raw = amount.raw();
    const bool negative = raw < 0;
    // The magnitude of the minimum does not fit a signed 64-bit number.
    const quint64 magnitude = negative ? quint64(0) - quint64(raw) : quint64(raw);
    // For 1234.5 the raw value is 12345000: the integer part is 1234, padded to 15 digits, and the
    // fraction is 5000.
    QString key = QString::number(magnitude / quint64(Currency::Scale)).rightJustified(IntegerDigits, QLatin1Char('0'));
    key += QLatin1Char('.');
    key += QString::number(magnitude % quint64(Currency::Scale)).rightJustified(4, QLatin1Char('0'));
    // Currency holds only four decimals, so the two extra ones are always zero.
    if (decimals == 6)
        key += QLatin1String("00");
    if (!negative)
        return key;
    // With 4 decimals, -5 gives "000000000000005.0000", which inverts to "999999999999994.9999". A
    // larger magnitude gives smaller digits, so it sorts earlier.
    for (QChar &c : key)
        if (c.isDigit())
            c = QLatin1Char(char('9' - (c.unicode() - '0')));
    return QLatin1Char('-') + key;
}

QString dateSortKey(const QDate &date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

QString valueText(const QVariant &value) {
    // Both a null and an invalid variant give "".
    if (value.isNull() || !value.isValid())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QTime: return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Double:
    // The shortest text that reads back to the same double, with no grouping and "." as the
    // decimal point.
    case QMetaType::Float: return QLocale::c().toString(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default: return value.toString();
    }
}

bool readAmount(const QVariant &value, Currency &amount) {
    // A null succeeds as zero rather than failing.
    if (value.isNull() || !value.isValid()) {
        amount = Currency();
        return true;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
        try {
            // fromInteger throws Overflow above 922,337,203,685,477 in magnitude; that is reported
            // here as false.
            amount = Currency::fromInteger(value.toLongLong());
            return true;
        } catch (const Error &) {
            return false; // beyond the currency range
        }
    case QMetaType::ULongLong: {
        const quint64 v = value.toULongLong();
        // Rejected before the cast, which would otherwise turn the value negative.
        if (v > quint64(std::numeric_limits<qint64>::max()))
            return false;
        try {
            amount = Currency::fromInteger(qint64(v));
            return true;
        } catch (const Error &) {
            return false;
        }
    }
    case QMetaType::Double:
    case QMetaType::Float: return Currency::tryFromDouble(value.toDouble(), amount);
    default: {
        bool ok = false;
        const Currency read = Currency::fromText(text::trimBlanks(value.toString()), &ok);
        // amount is left untouched when the text does not read.
        if (ok)
            amount = read;
        return ok;
    }
    }
}

} // namespace zp::lists
