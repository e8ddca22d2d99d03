#include "common/text/messagecipher.h"

#include "cipher/clsCrypBlowfish.h"
#include "common/text/passphrase.h"
#include "platform/core/secret.h"

namespace zp::Tessun {

namespace {

thread_local KeyScope *t_scope = nullptr;

bool isBlank(const QString &text) {
    for (QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

} // namespace

KeyScope::KeyScope() : m_phrase(requireMessagePassPhrase()), m_outer(t_scope) {
    m_cipher = std::make_unique<clsCrypBlowfish>();
    m_cipher->Key(m_phrase);
    t_scope = this;
}

KeyScope::~KeyScope() {
    t_scope = m_outer;
    wipe(m_phrase);
}

QString Encrypt_Novo(const QString &Conteudo) {
    if (KeyScope *scope = t_scope)
        return scope->m_cipher->EncryptString(Conteudo, scope->m_phrase, true);
    QString phrase = requireMessagePassPhrase();
    const WipeOnExit wipePhrase(phrase);
    clsCrypBlowfish cipher;
    return cipher.EncryptString(Conteudo, phrase, true);
}

QString Decrypt_Novo(QString &Conteudo, bool *frameOk) {
    if (frameOk)
        *frameOk = false;
    KeyScope *scope = t_scope;
    QString phrase = scope ? QString() : requireMessagePassPhrase();
    const WipeOnExit wipePhrase(phrase);
    std::unique_ptr<clsCrypBlowfish> own;
    clsCrypBlowfish *cipher = scope ? scope->m_cipher.get() : (own = std::make_unique<clsCrypBlowfish>()).get();
    QString result;
    if (!isBlank(Conteudo)) {
        result = cipher->DecryptString(Conteudo, scope ? scope->m_phrase : phrase, true);
        if (frameOk)
            *frameOk = cipher->lastFrameOk();
    }
    return result;
}

} // namespace zp::Tessun
