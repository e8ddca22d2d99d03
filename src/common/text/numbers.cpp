#include "common/text/numbers.h"

#include "common/text/decimaltext.h"
#include "common/text/strings.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"

namespace zp {

namespace text {

double readNumber(const QString &text)
{
    return detail::toDouble(detail::scanNumber(text));
}

Currency readCurrency(const QString &text, bool *inRange)
{
    qint64 raw = 0;
    const bool ok = detail::toRaw(detail::scanNumber(text), detail::Rounding::HalfToEven, raw);
    if (inRange)
        *inRange = ok;
    return ok ? Currency::fromRaw(raw) : Currency();
}

} // namespace text

namespace Tessun {

Currency Arredonda(Currency Num, int NumCasas, int &Comp)
{
    if (Comp == 0)
        Comp = 12;
    if (Comp < 0)
        throw Error(errors::InvalidProcedureCall, QStringLiteral("Invalid procedure call or argument"));
    if (NumCasas < 0 || NumCasas > 4) {
        ui::messageBox(QStringLiteral("O Número de casas Decimais tem que ser  entre (0 e 4)"), ui::mb::OKOnly);
        return Currency();
    }
    return Num.roundedHalfAwayFromZero(NumCasas);
}

Currency Arredonda(Currency Num, int NumCasas, int &&Comp)
{
    int comp = Comp;
    return Arredonda(Num, NumCasas, comp);
}

QString FDNum(Currency Numero, int &NumDec, int &Align, int &MCompRet, QString &SMil, QString &SDec)
{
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
    unsigned __int128 scaled;   // the value times 10^NumDec
    if (NumDec >= 4) {
        scaled = magnitude;
        for (int i = 4; i < NumDec; ++i)
            scaled *= 10;
    } else {
        unsigned __int128 unit = 1;
        for (int i = NumDec; i < 4; ++i)
            unit *= 10;
        scaled = magnitude / unit;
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
    return Align == 2 ? number.rightJustified(width, QLatin1Char(' '))
                      : number.leftJustified(width, QLatin1Char(' '));
}

QString FDNum(Currency Numero, int NumDec, int Align, int MCompRet, const QString &SMil, const QString &SDec)
{
    QString mil = SMil;
    QString dec = SDec;
    return FDNum(Numero, NumDec, Align, MCompRet, mil, dec);
}

QString CurToSQL(Currency curValue)
{
    return curValue.toText();
}

} // namespace Tessun

namespace MainMod {

Currency Texto_Para_Valor_cur(const QString &texto, const QString &sepMilhar, const QString &sepDecimal)
{
    const QString trimmed = text::trimBlanks(texto);
    QString work;
    work.reserve(trimmed.size());
    for (QChar c : trimmed) {
        QString piece(c);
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
