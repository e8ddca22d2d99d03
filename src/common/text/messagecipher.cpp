#include "common/text/messagecipher.h"

#include "cipher/clsCrypBlowfish.h"
#include "common/text/passphrase.h"
#include "platform/core/secret.h"

#include <utility>

namespace zp::Tessun {

namespace {

bool isBlank(const QString &text) {
    for (QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

} // namespace

QString Encrypt_Novo(const QString &Conteudo) {
    QString phrase = requireMessagePassPhrase();
    const WipeOnExit wipePhrase(phrase);
    clsCrypBlowfish cipher;
    return cipher.EncryptString(Conteudo, phrase, true);
}

QString Encrypt_Novo(QString &&Conteudo) {
    QString phrase = requireMessagePassPhrase();
    const WipeOnExit wipePhrase(phrase);
    clsCrypBlowfish cipher;
    return cipher.EncryptStringToHex(std::move(Conteudo), phrase);
}

QString Decrypt_Novo(QString &Conteudo, bool *frameOk) {
    if (frameOk)
        *frameOk = false;
    // A blank text needs no key: it gives "" even with no pass phrase set.
    if (isBlank(Conteudo))
        return QString();
    QString phrase = requireMessagePassPhrase();
    const WipeOnExit wipePhrase(phrase);
    clsCrypBlowfish cipher;
    const QString result = cipher.DecryptString(Conteudo, phrase, true);
    if (frameOk)
        *frameOk = cipher.lastFrameOk();
    return result;
}

} // namespace zp::Tessun
