#pragma once
// Date texts: "yyyy-mm-dd", "dd-mm-yyyy" and the platform's own date-and-time
// text (the system locale's short date and short date-and-time formats).

#include "common/text/currency.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace zp::text {

// The date a text holds, or an invalid QDate. Tried in order: year-month-day
// with a four-digit year (separator "-", "/" or "."), day-month-year
// "d-m-yyyy", the system locale's short date and short date-and-time texts,
// then day-month-year with "/" or "."; day and month of one or two digits.
// A time of day after a blank or "T" is dropped. A plain number is no date.
QDate readDate(const QString &text);

// Data_Defeito_edat with "today" given, so the result can be checked.
QString defaultDate(QString &strDia, QString &strMes, QString &strAno, const QDate &today);

} // namespace zp::text

namespace zp::Tessun {

// The date in mdata as "dd-mm-yyyy"; mdata unchanged when it holds no date.
QString GData(const QString &mdata);
// The date in mdata as "yyyy-mm-dd"; mdata unchanged when it holds no date.
QString PData(const QString &mdata);

// The time of day in mdata as hour * 60 + minute (0..1439), seconds and date
// ignored: a QTime or QDateTime, "hh:mm[:ss]", a date text (as readDate reads
// it) followed by such a time, or the locale's date-and-time text; a date
// alone is midnight. Throws zp::Error 94 for an empty or null value and 13
// for anything else.
qint32 DataToMinutes(const QVariant &mdata);

// Whole years, then whole months, then days from strDataAMD1 (a date text as
// readDate reads it) up to strDataAMD2 (a "yyyy-mm-dd" text, compared as a
// text), stepping a date forward by calendar years, months (a missing day
// becomes the month's last) and days. An empty start or end returns at once,
// outputs untouched. Throws zp::Error 13 for a start that is no date and 5
// when the steps would pass 9999-12-31 before the end; the outputs are then
// untouched too.
void DivideDiasMesesAnos(const QString &strDataAMD1, const QVariant &strDataAMD2, Currency &Anos, Currency &Meses,
                         Currency &Dias);

} // namespace zp::Tessun

namespace zp::text {

// The shared reading of date texts that must hold a date: throws zp::Error 13
// (type mismatch) when the text holds none.
QDate requireDate(const QString &text);

} // namespace zp::text

namespace zp::Gerex {

// A date "dd-mm-yyyy" from day, month and year texts; each blank part receives
// today's day ("dd"), month ("mm") or year ("yyyy") (written back). Parts that
// form no real date give today's date.
QString Data_Defeito_edat(QString &strDia, QString &strMes, QString &strAno);
// Same, for callers that keep no variables (usually three blank parts: today).
QString Data_Defeito_edat(const QString &strDia = QString(), const QString &strMes = QString(),
                          const QString &strAno = QString());

// A time typed in up to five characters as "hh:mm". A text ending in "60"
// first becomes its first two characters plus one hour and ":00" (written
// back; first two characters that are no number throw zp::Error 13). The
// digits of characters 1-2 are the hour and those of characters 3-5 the
// minutes, each filled to two digits with "0"; an hour above 24 or minutes
// above 59 give "00:00".
QString FormataHora(QString &strHoraNaoFormatada);

// The number of the first two characters (0 when they are no number) times
// 60, plus the number at the start of the last two characters.
qint32 ConverteHora_Minutos(const QString &strHora);

} // namespace zp::Gerex
