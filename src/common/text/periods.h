#pragma once
// Periodicities (daily, weekly, every fortnight, monthly, ...) by their keys,
// and weekday names of dates.
//
// Period keys, in list order: DIA, SEMANA, QUINZE, MES, TRIMESTRE,
// QUADRIMESTRE, SEMESTRE, ANO; compared in upper case, not trimmed. Dates
// are texts as text::readDate reads them ("dd-mm-yyyy", "yyyy-mm-dd", ...).

#include <QString>

namespace zp::Gerex {

// The key:text list of the period keys, for an option selector.
QString Periodicidade_Lista();

// How many periods of the key lie between the two dates (final minus
// initial): DIA days + 1, SEMANA weeks between the Sundays that begin the two
// weeks, QUINZE those weeks / 2, MES months + 1, TRIMESTRE / QUADRIMESTRE /
// SEMESTRE months / 3, 4, 6, ANO years; divisions round to the nearest whole
// number, halves to even. A blank date or an unknown key gives 0; a date
// text that is no date throws zp::Error 13.
qint32 Periodicidade_Dias(const QString &strTipoPeriodicidade, const QString &strDataInicial,
                          const QString &strDataFinal);

// Days from strData to one period later (calendar months and years; a day
// the target month lacks becomes its last day). With a blank date, the fixed
// count of the key (1, 7, 15, 30, 90, 120, 182, 364; 0 for an unknown key).
// A date that is no date, or an unknown key with a date, throws zp::Error 13.
qint32 Periodicidade_Salta_Dias_por_Tipo_Peiodicidade(const QString &strTipoPeriodicidade, const QString &strData);

// The weekday of the date as SEG, TER, QUA, QUI, SEX, SAB or DOM; "" when the
// text is no date.
QString Dias_Semana_str(const QString &strGData);

} // namespace zp::Gerex
