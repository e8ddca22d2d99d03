#pragma once
// Cheque printing: the amount in figures and in words, the place and date of
// issue and the payee, each at a position in millimetres from the page's
// top-left corner (a position is the top-left of its text), on pages of the
// cheque's size.

#include "common/text/currency.h"

#include <QList>
#include <QSizeF>
#include <QString>

class QPrinter;

namespace zp::Tessun {

struct ChequeText {
    QString text;
    double xMm = 0;
    double yMm = 0;
};

struct ChequeLayout {
    QSizeF pageTwips;        // width, height: round(cm * 567)
    QList<ChequeText> texts; // figures, place, date, payee, words line 1, line 2
};

// What one cheque prints, checked before anything is printed: zp::Error 5
// for an amount Extenso cannot write (negative, 999,999,999.995 or more), 13
// for an sData that is no date or an xData / yData that is no number (the
// locale's number form or "." as decimal point).
ChequeLayout chequeLayout(float Alt_cm, float Comp_cm, Currency SValor, qint32 xValor, qint32 yValor,
                          const QString &sLocEmi, qint32 xLocEmi, qint32 yLocEmi, const QString &sData,
                          const QString &xData, const QString &yData, qint32 xExtenso, qint32 yExtenso,
                          const QString &sOrdem = QString(), qint32 xOrdem = 0, qint32 yOrdem = 0);

// Prints nVias cheques (none below 1, and then no job is started), one per
// page, with no page after the last, in the font NFont, FBold, FSize. The
// page is the cheque (Comp_cm wide, Alt_cm high, no margins). Throws the
// errors of chequeLayout before printing anything, and zp::Error 482 when
// the printer is missing, refuses the page size or cannot start the job.
void ImpCheques(QPrinter &printer, float Alt_cm, float Comp_cm, Currency SValor, qint32 xValor, qint32 yValor,
                const QString &sLocEmi, qint32 xLocEmi, qint32 yLocEmi, const QString &sData, const QString &xData,
                const QString &yData, qint32 xExtenso, qint32 yExtenso, const QString &sOrdem = QString(),
                qint32 xOrdem = 0, qint32 yOrdem = 0, qint16 nVias = 1,
                const QString &NFont = QStringLiteral("Courier new"), bool FBold = false, qint16 FSize = 10);

// The same on the system's default printer.
void ImpCheques(float Alt_cm, float Comp_cm, Currency SValor, qint32 xValor, qint32 yValor, const QString &sLocEmi,
                qint32 xLocEmi, qint32 yLocEmi, const QString &sData, const QString &xData, const QString &yData,
                qint32 xExtenso, qint32 yExtenso, const QString &sOrdem = QString(), qint32 xOrdem = 0,
                qint32 yOrdem = 0, qint16 nVias = 1, const QString &NFont = QStringLiteral("Courier new"),
                bool FBold = false, qint16 FSize = 10);

} // namespace zp::Tessun
