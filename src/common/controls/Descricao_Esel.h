#pragma once
// The text an option selector's key:text list gives for its current key.

#include <QString>

namespace zp {
class SelOpta;
} // namespace zp

namespace zp::Gerex {

// The text of the entry whose key, at the entry's start, equals the
// selector's Chave exactly (case matters, any length): the characters after
// its ":" up to the next ":" or ";" or the end of the list. "" when no entry
// has that key.
QString Descricao_Esel(const SelOpta &eselNomeESEL);

// The same on a list and a key.
QString textForKey(const QString &lista, const QString &chave);

} // namespace zp::Gerex
