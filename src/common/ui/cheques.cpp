/*
 * Cheque printing in two stages. chequeLayout checks the amount, date and date position and turns
 * them into six placed texts and a page size in twips. The printer overload of ImpCheques
 * recomputes that layout, sets a margin-less page of the cheque's size and draws the non-empty
 * texts once per copy. The default-printer overload first runs chequeLayout, so bad input is
 * reported before any printer is looked for. It then builds a high-resolution printer and hands
 * over to the printer overload.
 */
#include "common/ui/cheques.h"

#include "common/text/dates.h"
#include "common/text/extenso.h"
#include "common/text/numbers.h"
#include "common/text/strings.h"
#include "platform/error.h"

#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <cmath>

namespace zp::Tessun {

namespace {

constexpr double TwipsPerCm = 567;
constexpr double TwipsPerPoint = 20;
// Longest first line of the amount in words.
constexpr int WordsLineLength = 48;
// Gap in millimetres from the first words line down to the second.
constexpr double SecondLineMm = 5;

[[noreturn]] void typeMismatch() { throw Error(errors::TypeMismatch); }

[[noreturn]] void printerError() { throw Error(errors::PrinterError); }

// A position text: the locale's number form, or "." as decimal point.
double positionOf(const QString &text) {
    // The locale's form is tried first. The pattern fallback allows an optional sign and digits
    // with "." as the decimal point, such as "12.5", "-3" or ".5". Anything else, including an
    // empty text, throws TypeMismatch.
    const QString trimmed = text.trimmed();
    bool ok = false;
    const double local = QLocale().toDouble(trimmed, &ok);
    if (ok)
        return local;
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!plain.match(trimmed).hasMatch())
        typeMismatch();
    return text::readNumber(trimmed);
}

} // namespace

ChequeLayout chequeLayout(float Alt_cm, float Comp_cm, Currency SValor, qint32 xValor, qint32 yValor,
                          const QString &sLocEmi, qint32 xLocEmi, qint32 yLocEmi, const QString &sData,
                          const QString &xData, const QString &yData, qint32 xExtenso, qint32 yExtenso,
                          const QString &sOrdem, qint32 xOrdem, qint32 yOrdem) {
    const QString words = text::trimBlanks(Extenso(SValor));
    if (words.isEmpty())
        throw Error(errors::InvalidProcedureCall);
    const QDate date = text::requireDate(sData);
    const double dateX = positionOf(xData);
    const double dateY = positionOf(yData);

    QString line1 = words, line2;
    if (words.size() > WordsLineLength) {
        const qsizetype blank = words.lastIndexOf(QLatin1Char(' '), WordsLineLength - 1);
        line1 = blank < 0 ? QString() : words.left(blank + 1);
        line2 = words.mid(blank + 1);
    }

    ChequeLayout layout;
    // QSizeF takes width first, so Comp_cm becomes the width.
    layout.pageTwips = QSizeF(std::round(double(Comp_cm) * TwipsPerCm), std::round(double(Alt_cm) * TwipsPerCm));
    // Numbers without leading zeros. Day 5 of month 3 gives "5   3  " followed by the year.
    const QString dateText = QString::number(date.day()) + QStringLiteral("   ") + QString::number(date.month()) +
                             QStringLiteral("  ") + QString::number(date.year());
    layout.texts = {
        {FDNum(SValor, 2, 2, 2, QStringLiteral(","), QStringLiteral(" ")), double(xValor), double(yValor)},
        {sLocEmi, double(xLocEmi), double(yLocEmi)},
        {dateText, dateX, dateY},
        {sOrdem, double(xOrdem), double(yOrdem)},
        {line1, double(xExtenso), double(yExtenso)},
        {line2, double(xExtenso), double(yExtenso) + SecondLineMm},
    };
    return layout;
}

void ImpCheques(QPrinter &printer, float Alt_cm, float Comp_cm, Currency SValor, qint32 xValor, qint32 yValor,
                const QString &sLocEmi, qint32 xLocEmi, qint32 yLocEmi, const QString &sData, const QString &xData,
                const QString &yData, qint32 xExtenso, qint32 yExtenso, const QString &sOrdem, qint32 xOrdem,
                qint32 yOrdem, qint16 nVias, const QString &NFont, bool FBold, qint16 FSize) {
    const ChequeLayout layout = chequeLayout(Alt_cm, Comp_cm, SValor, xValor, yValor, sLocEmi, xLocEmi, yLocEmi, sData,
                                             xData, yData, xExtenso, yExtenso, sOrdem, xOrdem, yOrdem);
    // This return comes after chequeLayout has checked the input, so invalid data still throws
    // even when nothing is to be printed.
    if (nVias < 1)
        return;
    if (layout.pageTwips.width() <= 0 || layout.pageTwips.height() <= 0)
        printerError();
    // Twips divided by 20 give points for an exact custom page size.
    const QPageSize page(layout.pageTwips / TwipsPerPoint, QPageSize::Point, QStringLiteral("Cheque"),
                         QPageSize::ExactMatch);
    printer.setFullPage(true);
    if (!printer.setPageLayout(QPageLayout(page, QPageLayout::Portrait, QMarginsF(), QPageLayout::Point)))
        printerError();

    QPainter painter;
    if (!painter.begin(&printer))
        printerError();
    QFont font(NFont);
    font.setBold(FBold);
    font.setPointSize(FSize);
    painter.setFont(font);
    // Millimetres become device pixels. At 1200 dpi that is about 47.24 pixels per mm, so a text
    // at 10 mm starts at about 472 pixels.
    const double pixelsPerMm = printer.resolution() / 25.4;
    for (int cheque = 1; cheque <= nVias; ++cheque) {
        if (cheque > 1)
            printer.newPage();
        for (const ChequeText &t : layout.texts) {
            if (t.text.isEmpty())
                continue;
            // The huge box combined with TextDontClip means a text is never wrapped or cut. With
            // left and top alignment, the box's corner is the text's top-left.
            const QRectF box(t.xMm * pixelsPerMm, t.yMm * pixelsPerMm, 1e6, 1e6);
            painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, t.text);
        }
    }
    painter.end();
}

void ImpCheques(float Alt_cm, float Comp_cm, Currency SValor, qint32 xValor, qint32 yValor, const QString &sLocEmi,
                qint32 xLocEmi, qint32 yLocEmi, const QString &sData, const QString &xData, const QString &yData,
                qint32 xExtenso, qint32 yExtenso, const QString &sOrdem, qint32 xOrdem, qint32 yOrdem, qint16 nVias,
                const QString &NFont, bool FBold, qint16 FSize) {
    // Check the input before looking for a printer, as the other overload does.
    chequeLayout(Alt_cm, Comp_cm, SValor, xValor, yValor, sLocEmi, xLocEmi, yLocEmi, sData, xData, yData, xExtenso,
                 yExtenso, sOrdem, xOrdem, yOrdem);
    // Checked first, so that no printer is built when there is no default printer.
    if (QPrinterInfo::defaultPrinter().isNull())
        printerError();
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    if (!printer.isValid())
        printerError();
    ImpCheques(printer, Alt_cm, Comp_cm, SValor, xValor, yValor, sLocEmi, xLocEmi, yLocEmi, sData, xData, yData,
               xExtenso, yExtenso, sOrdem, xOrdem, yOrdem, nVias, NFont, FBold, FSize);
}

} // namespace zp::Tessun
