/*
 * Tells whether a name is a plain identifier: an ASCII letter or "_" first, then letters, digits
 * or "_", 1 to 128 units; checkedIdentifier throws on a failing name, quoting its first 40
 * characters.
 */
#include "platform/db/identifier.h"

#include "platform/error.h"

namespace zp::db {

bool isIdentifier(const QString &name) {
    if (name.isEmpty() || name.size() > 128)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        // "a1" passes; "1a" fails at i = 0.
        if (!(letter || (i > 0 && digit)))
            return false;
    }
    return true;
}

const QString &checkedIdentifier(const QString &name) {
    if (!isIdentifier(name))
        throw Error(errors::InvalidProcedureCall,
                    QStringLiteral("Nome inválido para a base de dados: \"%1\"").arg(name.left(40)));
    return name;
}

} // namespace zp::db
