/*
 * Counts periods between two dates and the days of one period step, driven by the kPeriods table.
 * Each row holds a key, its display text, the calendar unit to count, the divisor and offset
 * applied to that count, the calendar step of one period, and a fixed day count for when no date
 * is given. periodOf finds a row by exact upper-case key, and dates are read by text::requireDate.
 */
#include "common/text/periods.h"

#include "common/text/dates.h"
#include "common/text/strings.h"
#include "platform/error.h"

#include <array>
#include <cmath>

namespace zp::Gerex {

namespace {

enum class Count { Days, Weeks, Months, Years };

struct Period {
    const char *key;
    const char16_t *text;
    Count count;              // what Periodicidade_Dias counts
    int add;                  // added to the count
    int divisor;              // the count divided by
    int stepDays, stepMonths; // one period later
    int fixedDays;            // without a date
};

constexpr std::array<Period, 8> kPeriods{{
    {"DIA", u"Diário", Count::Days, 1, 1, 1, 0, 1},
    {"SEMANA", u"Semanal", Count::Weeks, 0, 1, 7, 0, 7},
    {"QUINZE", u"Quinzenal", Count::Weeks, 0, 2, 14, 0, 15},
    {"MES", u"Mensal", Count::Months, 1, 1, 0, 1, 30},
    {"TRIMESTRE", u"Trimestral", Count::Months, 0, 3, 0, 3, 90},
    {"QUADRIMESTRE", u"Quadrimestral", Count::Months, 0, 4, 0, 4, 120},
    {"SEMESTRE", u"Semestral", Count::Months, 0, 6, 0, 6, 182},
    {"ANO", u"Anual", Count::Years, 0, 1, 0, 12, 364},
}};

const Period *periodOf(const QString &key) {
    const QString upper = text::upperPerChar(key);
    for (const Period &p : kPeriods)
        if (upper == QLatin1String(p.key))
            return &p;
    return nullptr;
}

// dayOfWeek runs from 1 (Monday) to 7 (Sunday); % 7 makes Sunday 0, so a Sunday stays put and a
// Wednesday moves back 3 days.
QDate sundayOfWeek(const QDate &d) { return d.addDays(-(d.dayOfWeek() % 7)); }

} // namespace

QString Periodicidade_Lista() {
    QString out;
    for (const Period &p : kPeriods)
        out += QLatin1String(p.key) + QLatin1Char(':') + QString::fromUtf16(p.text) + QLatin1Char(';');
    return out;
}

qint32 Periodicidade_Dias(const QString &strTipoPeriodicidade, const QString &strDataInicial,
                          const QString &strDataFinal) {
    if (text::isBlank(strDataInicial) || text::isBlank(strDataFinal))
        return 0;
    const QDate from = text::requireDate(strDataInicial);
    const QDate to = text::requireDate(strDataFinal);
    const Period *p = periodOf(strTipoPeriodicidade);
    if (!p)
        return 0;
    qint64 difference = 0;
    switch (p->count) {
    case Count::Days: difference = from.daysTo(to); break;
    // Both ends are Sundays, so the day difference divides by 7 exactly.
    case Count::Weeks: difference = sundayOfWeek(from).daysTo(sundayOfWeek(to)) / 7; break;
    case Count::Months: difference = (12LL * to.year() + to.month()) - (12LL * from.year() + from.month()); break;
    case Count::Years: difference = to.year() - from.year(); break;
    }
    // The default rounding mode takes a half to the even number.
    return qint32(std::nearbyint(double(difference) / p->divisor)) + p->add;
}

qint32 Periodicidade_Salta_Dias_por_Tipo_Peiodicidade(const QString &strTipoPeriodicidade, const QString &strData) {
    const Period *p = periodOf(strTipoPeriodicidade);
    // The key is looked up before the date is checked, so a blank date with an unknown key returns
    // 0 instead of throwing.
    if (text::isBlank(strData))
        return p ? p->fixedDays : 0;
    const QDate from = text::requireDate(strData);
    if (!p)
        throw Error(errors::TypeMismatch);
    // Only ANO has stepMonths 12 and uses addYears; every other row adds months then days, one of
    // them 0. addMonths clamps to the month's last day, so MES from a 31st into a 30-day month
    // gives 30.
    const QDate next = p->stepMonths == 12 ? from.addYears(1) : from.addMonths(p->stepMonths).addDays(p->stepDays);
    return qint32(from.daysTo(next));
}

QString Dias_Semana_str(const QString &strGData) {
    static const char *const names[] = {"SEG", "TER", "QUA", "QUI", "SEX", "SAB", "DOM"};
    const QDate date = text::readDate(strGData);
    return date.isValid() ? QString::fromLatin1(names[date.dayOfWeek() - 1]) : QString();
}

} // namespace zp::Gerex
