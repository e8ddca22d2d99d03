#include "common/text/dates.h"

#include "common/text/strings.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace zp {

namespace {

// Two-digit years of the locale's own texts fall in 1930..2029.
QDate fixTwoDigitYear(QDate date, const QString &format)
{
    if (date.isValid() && format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyyy"))
        && date.year() < 1930)
        return date.addYears(100);
    return date;
}

QDate readYearFirst(const QString &text)
{
    static const QRegularExpression yearFirst(QStringLiteral("^(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})$"));
    if (const auto m = yearFirst.match(text); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    return QDate();
}

// separators: the characters accepted between day, month and year.
QDate readDayFirst(const QString &text, const QString &separators)
{
    static const QRegularExpression dayFirst(QStringLiteral("^(\\d{1,2})(\\D)(\\d{1,2})\\2(\\d{4})$"));
    if (const auto m = dayFirst.match(text); m.hasMatch() && separators.contains(m.captured(2)))
        return QDate(m.captured(4).toInt(), m.captured(3).toInt(), m.captured(1).toInt());
    return QDate();
}

QDate readLocaleForms(const QString &text)
{
    const QLocale locale = QLocale::system();
    const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    if (QDate d = fixTwoDigitYear(locale.toDate(text, dateFormat), dateFormat); d.isValid())
        return d;
    const QString dateTimeFormat = locale.dateTimeFormat(QLocale::ShortFormat);
    if (QDateTime dt = locale.toDateTime(text, dateTimeFormat); dt.isValid())
        return fixTwoDigitYear(dt.date(), dateTimeFormat);
    const QString withSeconds = dateFormat + QLatin1Char(' ') + locale.timeFormat(QLocale::LongFormat);
    if (QDateTime dt = locale.toDateTime(text, withSeconds); dt.isValid())
        return fixTwoDigitYear(dt.date(), withSeconds);
    return QDate();
}

} // namespace

namespace text {

QDate readDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QDate();

    // A time of day after the date is dropped.
    static const QRegularExpression timeOfDay(
        QStringLiteral("^(.*?)(?: +|T)\\d{1,2}:\\d{2}(?::\\d{2}(?:[.,]\\d+)?)?(?: *[AaPp][Mm])?(?:Z|[+-]\\d{2}:?\\d{2})?$"));
    QString datePart = trimmed;
    if (const auto m = timeOfDay.match(trimmed); m.hasMatch())
        datePart = m.captured(1);

    // "dd-mm-yyyy" comes before the locale's own text; "/" and "." day-first
    // texts only after it, so a month-first locale reads its own dates its way.
    if (QDate d = readYearFirst(datePart); d.isValid())
        return d;
    if (QDate d = readDayFirst(datePart, QStringLiteral("-")); d.isValid())
        return d;
    if (QDate d = readLocaleForms(datePart); d.isValid())
        return d;
    if (QDate d = readLocaleForms(trimmed); d.isValid())
        return d;
    return readDayFirst(datePart, QStringLiteral("/."));
}

QString defaultDate(QString &strDia, QString &strMes, QString &strAno, const QDate &today)
{
    if (isBlank(strAno))
        strAno = today.toString(QStringLiteral("yyyy"));
    if (isBlank(strMes))
        strMes = today.toString(QStringLiteral("MM"));
    if (isBlank(strDia))
        strDia = today.toString(QStringLiteral("dd"));

    static const QRegularExpression yearMonthDay(QStringLiteral("^ *(\\d{4})-(\\d{2})-(\\d{2}) *$"));
    QDate date;
    const qsizetype longest = 32767;
    if (trimBlanks(strMes).size() <= longest && trimBlanks(strDia).size() <= longest) {
        const QString composed = strAno + QLatin1Char('-') + Tessun::Zerar(strMes, 2) + QLatin1Char('-')
            + Tessun::Zerar(strDia, 2);
        if (const auto m = yearMonthDay.match(composed); m.hasMatch())
            date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    }
    if (!date.isValid())
        date = today;
    return date.toString(QStringLiteral("dd-MM-yyyy"));
}

} // namespace text

namespace Tessun {

QString GData(const QString &mdata)
{
    const QDate date = text::readDate(mdata);
    return date.isValid() ? date.toString(QStringLiteral("dd-MM-yyyy")) : mdata;
}

QString PData(const QString &mdata)
{
    const QDate date = text::readDate(mdata);
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : mdata;
}

} // namespace Tessun

namespace Gerex {

QString Data_Defeito_edat(QString &strDia, QString &strMes, QString &strAno)
{
    return text::defaultDate(strDia, strMes, strAno, QDate::currentDate());
}

QString Data_Defeito_edat(const QString &strDia, const QString &strMes, const QString &strAno)
{
    QString dia = strDia, mes = strMes, ano = strAno;
    return Data_Defeito_edat(dia, mes, ano);
}

} // namespace Gerex

} // namespace zp
