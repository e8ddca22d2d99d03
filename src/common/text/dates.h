#pragma once
// Date texts: "yyyy-mm-dd", "dd-mm-yyyy" and the platform's own date-and-time
// text (the system locale's short date and short date-and-time formats).

#include <QDate>
#include <QString>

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

} // namespace zp::Tessun

namespace zp::Gerex {

// A date "dd-mm-yyyy" from day, month and year texts; each blank part receives
// today's day ("dd"), month ("mm") or year ("yyyy") (written back). Parts that
// form no real date give today's date.
QString Data_Defeito_edat(QString &strDia, QString &strMes, QString &strAno);
// Same, for callers that keep no variables (usually three blank parts: today).
QString Data_Defeito_edat(const QString &strDia = QString(), const QString &strMes = QString(),
                          const QString &strAno = QString());

} // namespace zp::Gerex
