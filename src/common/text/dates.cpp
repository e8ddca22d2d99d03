/*
 * Reads dates and clock times from texts in several forms and formats them for the program's date
 * and time helpers. readDate drops a trailing time and then tries five readings in turn. The first
 * is year-first, the second is day-first with "-", and the third and fourth are the locale's forms
 * on the date part and then on the whole text. The last is day-first with "/" or ".". requireDate
 * turns a failed reading into a type mismatch. The remaining functions build on readDate and on
 * private helpers for whole numbers, leading numbers and "hh:mm[:ss]" texts.
 */
#include "common/text/dates.h"

#include "common/text/numbers.h"
#include "common/text/strings.h"
#include "platform/error.h"
#include "platform/ui/translations.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <cmath>

namespace zp {

namespace {

// Two-digit years of the locale's own texts fall in 1930..2029.
QDate fixTwoDigitYear(QDate date, const QString &format) {
    // Applies only to formats with a two-digit year: a year read as 1915 becomes 2015, while 1987
    // stays.
    if (date.isValid() && format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyyy")) &&
        date.year() < 1930)
        return date.addYears(100);
    return date;
}

QDate readYearFirst(const QString &text) {
    // The \2 backreference requires the same separator both times. Out-of-range parts, such as
    // month 13, give an invalid QDate.
    static const QRegularExpression yearFirst(QStringLiteral("^(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})$"));
    if (const auto m = yearFirst.match(text); m.hasMatch())
        return QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    return QDate();
}

// separators: the characters accepted between day, month and year.
QDate readDayFirst(const QString &text, const QString &separators) {
    static const QRegularExpression dayFirst(QStringLiteral("^(\\d{1,2})(\\D)(\\d{1,2})\\2(\\d{4})$"));
    // \D matches any one non-digit; it must also be among separators and appear the same both
    // times.
    if (const auto m = dayFirst.match(text); m.hasMatch() && separators.contains(m.captured(2)))
        return QDate(m.captured(4).toInt(), m.captured(3).toInt(), m.captured(1).toInt());
    return QDate();
}

QDate readLocaleForms(const QString &text) {
    const QLocale locale;
    const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    if (QDate d = fixTwoDigitYear(locale.toDate(text, dateFormat), dateFormat); d.isValid())
        return d;
    const QString dateTimeFormat = locale.dateTimeFormat(QLocale::ShortFormat);
    if (QDateTime dt = locale.toDateTime(text, dateTimeFormat); dt.isValid())
        return fixTwoDigitYear(dt.date(), dateTimeFormat);
    // A short date followed by a time with seconds.
    const QString withSeconds = dateFormat + QLatin1Char(' ') + locale.timeFormat(QLocale::LongFormat);
    if (QDateTime dt = locale.toDateTime(text, withSeconds); dt.isValid())
        return fixTwoDigitYear(dt.date(), withSeconds);
    // The program's own forms: the short date with four digits of year, then
    // a short or long time.
    const QString shownDate = ui::shortDateFormat(locale);
    for (const QString &format : {shownDate + QLatin1Char(' ') + locale.timeFormat(QLocale::ShortFormat),
                                  shownDate + QLatin1Char(' ') + ui::longTimeFormat(locale)})
        if (QDateTime dt = locale.toDateTime(text, format); dt.isValid())
            return dt.date();
    return QDate();
}

[[noreturn]] void typeMismatch() { throw Error(errors::TypeMismatch); }

// A text that is wholly a number (blanks around it allowed), rounded to a
// whole number with halves to even.
bool wholeNumberOf(const QString &text, int &out) {
    // Accepts "12", "12.", ".5" and a sign; the value is then rounded half to even, so "2.5" gives
    // 2.
    static const QRegularExpression number(QStringLiteral("^ *[+-]?(\\d+\\.?\\d*|\\.\\d+) *$"));
    if (!number.match(text).hasMatch())
        return false;
    const double value = std::nearbyint(text::readNumber(text));
    if (value > 2147483647.0 || value < -2147483648.0)
        return false;
    out = int(value);
    return true;
}

// The number at the start of a text after leading blanks: sign and digits.
int leadingNumber(const QString &text) {
    // At most nine digits, so toInt cannot overflow: " 07" gives 7 and "ab" gives 0.
    static const QRegularExpression number(QStringLiteral("^ *([+-]?\\d{1,9})"));
    const auto m = number.match(text);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

int minutesOf(const QTime &t) { return t.hour() * 60 + t.minute(); }

// "hh:mm[:ss]" as a time of day.
QTime readTimeText(const QString &text) {
    static const QRegularExpression clock(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?$"));
    const auto m = clock.match(text);
    if (!m.hasMatch())
        return QTime();
    // Seconds are 0 when absent; an hour of 25 or a minute of 60 gives an invalid QTime.
    return QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
}

const QDate LastDate(9999, 12, 31);

} // namespace

namespace text {

QDate requireDate(const QString &text) {
    const QDate date = readDate(text);
    if (!date.isValid())
        typeMismatch();
    return date;
}

QDate readDate(const QString &text) {
    // A blank text, after Qt's whitespace trimming, reads as no date.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QDate();

    // A time of day after the date is dropped.
    static const QRegularExpression timeOfDay(QStringLiteral(
        "^(.*?)(?: +|T)\\d{1,2}:\\d{2}(?::\\d{2}(?:[.,]\\d+)?)?(?: *[AaPp][Mm])?(?:Z|[+-]\\d{2}:?\\d{2})?$"));
    QString datePart = trimmed;
    // The lazy first group keeps only what comes before the spaces or "T". The clock time with
    // optional seconds, fraction, AM/PM and zone is dropped.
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
    // The whole text is tried as well, so locale date-time forms that lost their time above still
    // read.
    if (QDate d = readLocaleForms(trimmed); d.isValid())
        return d;
    return readDayFirst(datePart, QStringLiteral("/."));
}

QString defaultDate(QString &strDia, QString &strMes, QString &strAno, const QDate &today) {
    // Blank parts are filled in from today and stay filled in for the caller, since they are
    // passed by reference.
    if (isBlank(strAno))
        strAno = today.toString(QStringLiteral("yyyy"));
    if (isBlank(strMes))
        strMes = today.toString(QStringLiteral("MM"));
    if (isBlank(strDia))
        strDia = today.toString(QStringLiteral("dd"));

    static const QRegularExpression yearMonthDay(QStringLiteral("^ *(\\d{4})-(\\d{2})-(\\d{2}) *$"));
    QDate date;
    const qsizetype longest = 32767;
    // Over-long month or day texts skip composing, and today is used.
    if (trimBlanks(strMes).size() <= longest && trimBlanks(strDia).size() <= longest) {
        const QString composed =
            strAno + QLatin1Char('-') + Tessun::Zerar(strMes, 2) + QLatin1Char('-') + Tessun::Zerar(strDia, 2);
        // Only a four-digit year with two-digit month and day matches. Any other text, or an
        // impossible date such as month 13, leaves date invalid.
        if (const auto m = yearMonthDay.match(composed); m.hasMatch())
            date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    }
    if (!date.isValid())
        date = today;
    return date.toString(QStringLiteral("dd-MM-yyyy"));
}

} // namespace text

namespace Tessun {

QString GData(const QString &mdata) {
    const QDate date = text::readDate(mdata);
    // An unreadable text is returned as it was given.
    return date.isValid() ? date.toString(QStringLiteral("dd-MM-yyyy")) : mdata;
}

QString PData(const QString &mdata) {
    const QDate date = text::readDate(mdata);
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : mdata;
}

qint32 DataToMinutes(const QVariant &mdata) {
    // Both a null and an invalid variant are errors, not zero minutes.
    if (!mdata.isValid() || mdata.isNull())
        throw Error(errors::InvalidUseOfNull);
    switch (mdata.typeId()) {
    case QMetaType::QTime: return minutesOf(mdata.toTime());
    case QMetaType::QDateTime: return minutesOf(mdata.toDateTime().time());
    // A bare date has no time of day, so it counts as 0 minutes.
    case QMetaType::QDate: return 0;
    case QMetaType::QString: break;
    // Numbers and other types are a type mismatch; only texts go on to be read.
    default: typeMismatch();
    }
    const QString text = mdata.toString().trimmed();
    // A plain clock text is tried first: "8:05" gives 485.
    if (const QTime t = readTimeText(text); t.isValid())
        return minutesOf(t);
    static const QRegularExpression dateAndTime(QStringLiteral("^(.*\\S)(?: +|T)(\\d{1,2}:\\d{1,2}(?::\\d{1,2})?)$"));
    if (const auto m = dateAndTime.match(text); m.hasMatch()) {
        const QTime t = readTimeText(m.captured(2));
        // The time counts only when what precedes it reads as a date.
        if (t.isValid() && text::readDate(m.captured(1)).isValid())
            return minutesOf(t);
    }
    const QLocale locale;
    if (const QDateTime dt = locale.toDateTime(text, QLocale::ShortFormat); dt.isValid())
        return minutesOf(dt.time());
    // A readable date with no time gives 0.
    if (text::readDate(text).isValid())
        return 0;
    typeMismatch();
}

void DivideDiasMesesAnos(const QString &strDataAMD1, const QVariant &strDataAMD2, Currency &Anos, Currency &Meses,
                         Currency &Dias) {
    // The end is used only as text, compared character by character with each candidate step
    // written as "yyyy-MM-dd".
    const QString end = strDataAMD2.toString();
    // Either text empty returns at once, leaving the three outputs as they were.
    if (strDataAMD1.isEmpty() || end.isEmpty())
        return;
    QDate work = text::requireDate(strDataAMD1);
    // A step past the last date is past every end text up to "9999-12-31";
    // an end text beyond that would never be reached.
    const QString last = LastDate.toString(QStringLiteral("yyyy-MM-dd"));
    auto within = [&](const QDate &next) {
        if (next > LastDate) {
            if (end > last)
                throw Error(errors::InvalidProcedureCall);
            return false;
        }
        return !(next.toString(QStringLiteral("yyyy-MM-dd")) > end);
    };
    qint64 years = 0, months = 0, days = 0;
    // Steps are greedy: whole years first, then months, then days. From the 31st of January to the
    // 1st of March of a non-leap year, one month lands on the 28th of February, the next month
    // would pass the end, and one day remains. That gives 0 years, 1 month and 1 day.
    while (within(work.addYears(1))) {
        work = work.addYears(1);
        ++years;
    }
    while (within(work.addMonths(1))) {
        work = work.addMonths(1);
        ++months;
    }
    while (within(work.addDays(1))) {
        work = work.addDays(1);
        ++days;
    }
    Anos = Currency::fromInteger(years);
    Meses = Currency::fromInteger(months);
    Dias = Currency::fromInteger(days);
}

} // namespace Tessun

namespace Gerex {

QString Data_Defeito_edat(QString &strDia, QString &strMes, QString &strAno) {
    // Uses the current date for blank parts.
    return text::defaultDate(strDia, strMes, strAno, QDate::currentDate());
}

QString Data_Defeito_edat(const QString &strDia, const QString &strMes, const QString &strAno) {
    // Copies are filled in, so the caller's texts stay unchanged.
    QString dia = strDia, mes = strMes, ano = strAno;
    return Data_Defeito_edat(dia, mes, ano);
}

QString FormataHora(QString &strHoraNaoFormatada) {
    // A minute of 60 rolls into the next hour and rewrites the caller's text: "0860" becomes
    // "9:00".
    if (strHoraNaoFormatada.endsWith(QLatin1String("60"))) {
        int hour = 0;
        // First two characters that are not a number throw a type mismatch.
        if (!wholeNumberOf(strHoraNaoFormatada.left(2), hour))
            typeMismatch();
        strHoraNaoFormatada = QString::number(hour + 1) + QStringLiteral(":00");
    }
    const QString head = strHoraNaoFormatada.left(5);
    QString hour, minutes;
    // Only the digits among the first five characters are kept. Those at positions 0 and 1 form
    // the hour, the rest the minutes: "1430" and "14:30" both give "14" and "30". "9:00" gives "9"
    // and "00".
    for (qsizetype i = 0; i < head.size(); ++i) {
        const QChar c = head.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            continue;
        (i < 2 ? hour : minutes) += c;
    }
    const QString result = (Tessun::Zerar(hour, 2) + QLatin1Char(':') + Tessun::Zerar(minutes, 2)).left(5);
    // An hour above 24 or a minute above 59 gives "00:00"; an hour of 24 is kept.
    if (result.left(2).toInt() > 24 || result.mid(3, 2).toInt() > 59)
        return QStringLiteral("00:00");
    return result;
}

qint32 ConverteHora_Minutos(const QString &strHora) {
    int hour = 0;
    // An unreadable hour counts as 0. "08:30" gives 8 × 60 + 30 = 510.
    if (!wholeNumberOf(strHora.left(2), hour))
        hour = 0;
    return qint32(hour) * 60 + leadingNumber(strHora.right(2));
}

} // namespace Gerex

} // namespace zp
