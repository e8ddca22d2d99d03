/*
 * Formats a Currency amount as Width characters: the raw integer is rounded, split into whole and
 * fraction digits, and grouped with "," and "." placeholders, which are then swapped for the
 * caller's separators before the text is cut and padded.
 */
#include "common/controls/FuncCtrl.h"

namespace zp::FuncCtrl {

namespace {
constexpr int Width = 30;
} // namespace

QString Formata_Valor_Alinhado_str(Currency curValor, int intAlinhamento, int intDecimais,
                                   const QString &strSeparadorDecimal, const QString &strSeparadorMilhares) {
    if (intAlinhamento != 1 && intAlinhamento != 2)
        return QString(Width, QChar(0));
    const int decimals = intDecimais < 0 ? 0 : intDecimais;
    // The magnitude is rounded (halves away from zero) in a wider integer,
    // so the extremes of the currency range format instead of overflowing.
    const qint64 raw = curValor.raw();
    unsigned __int128 magnitude = raw < 0 ? (unsigned __int128)(-(__int128)raw) : (unsigned __int128)raw;
    unsigned __int128 unit = 1;
    for (int i = decimals; i < 4; ++i)
        unit *= 10;
    // With 2 decimals unit is 100: raw 12345 becomes (12345 + 50) / 100 * 100 = 12300.
    magnitude = (magnitude + unit / 2) / unit * unit;
    // A value that rounds to zero loses its sign: raw -40 with 0 decimals gives (40 + 5000) /
    // 10000 = 0, so no "-".
    const bool negative = raw < 0 && magnitude != 0;
    const QString whole = QString::number(quint64(magnitude / quint64(Currency::Scale)));
    QString fraction = QStringLiteral("%1").arg(quint64(magnitude % quint64(Currency::Scale)), 4, 10, QLatin1Char('0'));
    // The fraction has only four digits, so further decimals are zeros.
    fraction = decimals <= 4 ? fraction.left(decimals) : fraction + QString(decimals - 4, QLatin1Char('0'));

    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A "," goes before each digit with a multiple of three digits from it to the end:
        // "1234567" becomes "1,234,567".
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += whole.at(i);
    }
    QString text = (negative ? QStringLiteral("-") : QString()) + grouped + QLatin1Char('.') + fraction;

    const QChar thousands = strSeparadorMilhares.isEmpty() ? QLatin1Char(' ') : strSeparadorMilhares.at(0);
    const QChar point = strSeparadorDecimal.isEmpty() ? QLatin1Char(' ') : strSeparadorDecimal.at(0);
    // The swap works one character at a time after grouping, so separators of "." and ","
    // exchanged still land in their places.
    for (QChar &ch : text) {
        if (ch == QLatin1Char(','))
            ch = thousands;
        else if (ch == QLatin1Char('.'))
            ch = point;
    }
    // Overlong text keeps its first 30 characters.
    if (text.size() > Width)
        text.truncate(Width);
    return intAlinhamento == 1 ? text.leftJustified(Width, QLatin1Char(' '))
                               : text.rightJustified(Width, QLatin1Char(' '));
}

} // namespace zp::FuncCtrl
