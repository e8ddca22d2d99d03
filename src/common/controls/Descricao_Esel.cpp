/*
 * Looks a key up in a "key:text;key:text" list by walking entry starts: an entry matches when it
 * begins with the key plus ":", otherwise the search jumps past the next ";". Example: list
 * "ab:1;b:2" and key "b" skip the first entry and give "2".
 */
#include "common/controls/Descricao_Esel.h"

#include "common/controls/SelOpta.h"

namespace zp::Gerex {

QString textForKey(const QString &lista, const QString &chave) {
    const QString wanted = chave + QLatin1Char(':');
    for (qsizetype start = 0; start <= lista.size();) {
        if (QStringView(lista).mid(start).startsWith(wanted)) {
            const qsizetype from = start + wanted.size();
            qsizetype to = from;
            // The text stops at a ":" as well, so "k:a:b" gives "a".
            while (to < lista.size() && lista.at(to) != QLatin1Char(':') && lista.at(to) != QLatin1Char(';'))
                ++to;
            return lista.mid(from, to - from);
        }
        const qsizetype next = lista.indexOf(QLatin1Char(';'), start);
        if (next < 0)
            break;
        start = next + 1;
    }
    return QString();
}

QString Descricao_Esel(const SelOpta &eselNomeESEL) { return textForKey(eselNomeESEL.Lista(), eselNomeESEL.Chave()); }

} // namespace zp::Gerex
