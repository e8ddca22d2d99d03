/*
 * Maps 1-based month (1..12) and weekday (1..7, Sunday first) indexes onto Portuguese names held
 * in UTF-16 literal tables, in full or short form. Meses and Dias turn an index outside the range
 * into a numbered placeholder text. MesesStr throws a subscript error instead, and reads from a
 * list of the full month names that MesesTabela builds once. weekdayItems keeps its own hyphenated
 * spelling, apart from the blank-separated kDayFull.
 */
#include "common/text/names.h"

#include "platform/error.h"

namespace zp {

namespace {

const char16_t *const kMonthFull[] = {u"Janeiro", u"Fevereiro", u"Março",    u"Abril",   u"Maio",     u"Junho",
                                      u"Julho",   u"Agosto",    u"Setembro", u"Outubro", u"Novembro", u"Dezembro"};
const char16_t *const kMonthShort[] = {u"Jan", u"Fev", u"Mar", u"Abr", u"Mai", u"Jun",
                                       u"Jul", u"Ago", u"Set", u"Out", u"Nov", u"Dez"};
const char16_t *const kDayFull[] = {u"Domingo",      u"Segunda Feira", u"Terça Feira", u"Quarta Feira",
                                    u"Quinta Feira", u"Sexta Feira",   u"Sábado"};
const char16_t *const kDayShort[] = {u"Dom", u"Seg", u"Ter", u"Qua", u"Qui", u"Sex", u"Sáb"};

QString undefined(int index) { return QString::number(index) + QStringLiteral(" - Não Defenido"); }

} // namespace

namespace Tessun {

QString Meses(int Index, bool Completo) {
    if (Index < 1 || Index > 12)
        return undefined(Index);
    // Index - 1 maps 1..12 onto 0..11; e.g. Index 3 with Completo false reads kMonthShort[2],
    // "Mar".
    return QString::fromUtf16((Completo ? kMonthFull : kMonthShort)[Index - 1]);
}

QString Dias(int Index, bool Completo) {
    if (Index < 1 || Index > 7)
        return undefined(Index);
    return QString::fromUtf16((Completo ? kDayFull : kDayShort)[Index - 1]);
}

const QStringList &MesesTabela() {
    // The lambda runs only on the first call, and C++ initialises a function-local static once
    // even under concurrent first calls.
    static const QStringList table = [] {
        QStringList t;
        for (const char16_t *name : kMonthFull)
            t << QString::fromUtf16(name);
        return t;
    }();
    return table;
}

QString MesesStr(int Mes) {
    if (Mes < 1 || Mes > 12)
        throw Error(errors::SubscriptOutOfRange);
    return MesesTabela().at(Mes - 1);
}

} // namespace Tessun

namespace text {

const QStringList &weekdayItems() {
    static const QStringList items = {QStringLiteral("Domingo"),      QStringLiteral("Segunda-Feira"),
                                      QStringLiteral("Terça-Feira"),  QStringLiteral("Quarta-Feira"),
                                      QStringLiteral("Quinta-Feira"), QStringLiteral("Sexta-Feira"),
                                      QStringLiteral("Sábado")};
    return items;
}

} // namespace text

} // namespace zp
