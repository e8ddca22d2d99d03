#pragma once
// Portuguese names of the months (1 January .. 12 December) and of the
// weekdays (1 Sunday .. 7 Saturday).

#include <QString>
#include <QStringList>

namespace zp::Tessun {

// The full or short (Completo false) name of a month; outside 1..12 the
// number followed by " - Não Defenido".
QString Meses(int Index, bool Completo = false);
// The same for weekdays: "Segunda Feira" (with a blank) or "Seg"; outside
// 1..7 the number followed by " - Não Defenido".
QString Dias(int Index, bool Completo = false);
// Entry Mes of the month table (the full name); outside 1..12 throws
// zp::Error 9 (subscript out of range).
QString MesesStr(int Mes);

// The month table: the twelve full month names, January first.
const QStringList &MesesTabela();

} // namespace zp::Tessun

namespace zp::text {

// The weekday names a drop-down shows: "Segunda-Feira" (with a hyphen), 1..7.
const QStringList &weekdayItems();

} // namespace zp::text
