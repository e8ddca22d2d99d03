#include "common/text/messagecipher.h"

#include "cipher/clsCrypBlowfish.h"
#include "common/text/passphrase.h"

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
    const QString phrase = requireMessagePassPhrase();
    clsCrypBlowfish cipher;
    return cipher.EncryptString(Conteudo, phrase, true);
}

QString Decrypt_Novo(QString &Conteudo, bool *frameOk) {
    const QString phrase = requireMessagePassPhrase();
    if (frameOk)
        *frameOk = false;
    clsCrypBlowfish cipher;
    QString result;
    if (!isBlank(Conteudo)) {
        result = cipher.DecryptString(Conteudo, phrase, true);
        if (frameOk)
            *frameOk = cipher.lastFrameOk();
    }
    return result;
}

} // namespace zp::Tessun
