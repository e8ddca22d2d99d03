/*
 * Expands a short date typed in a line edit into "dd-MM-yyyy", taking any missing part from the
 * given today. The one-argument overload uses the current date. The text's length decides how it
 * is cut into day, month and year. The parts are then read as year-month-day. An invalid result
 * empties the box, shows an error box and gives the box the focus.
 */
#include "common/ui/dateentry.h"

#include "common/text/dates.h"
#include "common/text/strings.h"
#include "platform/ui/dialogs.h"

#include <QLineEdit>

namespace zp::Gerex {

QString Formata_Texto_Data(QLineEdit *TXTtext) { return Formata_Texto_Data(TXTtext, QDate::currentDate()); }

QString Formata_Texto_Data(QLineEdit *TXTtext, const QDate &today) {
    if (!TXTtext)
        return QString();
    QString text = TXTtext->text();
    // "--" is replaced by text::defaultDate's text for today and then read like typed text.
    if (text == QLatin1String("--")) {
        QString dia, mes, ano;
        text = text::defaultDate(dia, mes, ano, today);
    }
    if (text::isBlank(text))
        return text;

    QString day, month, year;
    switch (text.size()) {
    case 2: day = text.mid(0, 2); break;
    case 4:
        day = text.mid(0, 2);
        month = text.mid(2, 2);
        break;
    case 6:
        day = text.mid(0, 2);
        month = text.mid(2, 2);
        // For example, "150399" gives day 15, month 03 and the first two digits of today's year
        // followed by "99".
        year = today.toString(QStringLiteral("yyyy")).left(2) + text.mid(4, 2);
        break;
    case 8:
        day = text.mid(0, 2);
        month = text.mid(2, 2);
        year = text.mid(4, 4);
        break;
    // Characters 2 and 5 are skipped whatever they are, so "15/03.1999" is read like "15-03-1999".
    case 10:
        day = text.mid(0, 2);
        month = text.mid(3, 2);
        year = text.mid(6, 4);
        break;
    default: break;
    }
    if (text::isBlank(day))
        day = today.toString(QStringLiteral("dd"));
    if (text::isBlank(month))
        month = today.toString(QStringLiteral("MM"));
    if (text::isBlank(year))
        year = today.toString(QStringLiteral("yyyy"));

    // Non-numeric parts, such as month "13", make the date invalid and take the error path below.
    const QDate date = text::readDate(year + QLatin1Char('-') + month + QLatin1Char('-') + day);
    if (date.isValid())
        return date.toString(QStringLiteral("dd-MM-yyyy"));
    TXTtext->setText(QString());
    ui::messageBox(QStringLiteral("Data Inválida!"), ui::mb::Critical | ui::mb::OKOnly);
    TXTtext->setFocus();
    return QString();
}

} // namespace zp::Gerex
