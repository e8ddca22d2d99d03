/*
 * Sends string enciphering and deciphering to one of nine cipher objects, chosen by a number from
 * 0 to 8, with hex on the cipher side. The objects are created with the dispatcher and live as
 * long as it does, so a cipher that keeps its key between calls also keeps it across dispatches. A
 * blank buffer or an unknown number gives an empty string without reaching any cipher.
 */
#include "cipherlib/clsEncripta.h"

#include "cipher/clsCrypBlowfish.h"
#include "cipherlib/clsCrypDES.h"
#include "cipherlib/clsCrypGost.h"
#include "cipherlib/clsCrypRC4.h"
#include "cipherlib/clsCrypRijndael.h"
#include "cipherlib/clsCrypSerpent.h"
#include "cipherlib/clsCrypSkipjack.h"
#include "cipherlib/clsCrypTEA.h"
#include "cipherlib/clsCrypTwofish.h"

#include <algorithm>

namespace zp {

namespace {
// Blank: nothing but spaces (tabs and line breaks count as text).
bool blank(const QString &text) {
    // An empty text also counts as blank, so it never reaches a cipher.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' '; });
}
} // namespace

clsEncripta::clsEncripta()
    : m_blowfish(std::make_unique<clsCrypBlowfish>()),
      m_des(std::make_unique<clsCrypDES>()),
      m_gost(std::make_unique<clsCrypGost>()),
      m_rc4(std::make_unique<clsCrypRC4>()),
      m_rijndael(std::make_unique<clsCrypRijndael>()),
      m_serpent(std::make_unique<clsCrypSerpent>()),
      m_skipjack(std::make_unique<clsCrypSkipjack>()),
      m_tea(std::make_unique<clsCrypTEA>()),
      m_twofish(std::make_unique<clsCrypTwofish>()) {}

clsEncripta::~clsEncripta() {
    // Released in the order they were created.
    m_blowfish.reset();
    m_des.reset();
    m_gost.reset();
    m_rc4.reset();
    m_rijndael.reset();
    m_serpent.reset();
    m_skipjack.reset();
    m_tea.reset();
    m_twofish.reset();
}

// Every case asks for hex output, so Desencripta must later be given that same hex text with the
// same number.
QString clsEncripta::Encripta(int Tipo, QString Password, QString Buffer) {
    if (blank(Buffer))
        return QString();
    switch (Tipo) {
    case 0: return m_blowfish->EncryptString(Buffer, Password, true);
    case 1: return m_des->EncryptString(Buffer, Password, true);
    case 2: return m_gost->EncryptString(Buffer, Password, true);
    case 3: return m_rc4->EncryptString(Buffer, Password, true);
    case 4: return m_rijndael->EncryptString(Buffer, Password, true);
    case 5: return m_serpent->EncryptString(Buffer, Password, true);
    case 6: return m_skipjack->EncryptString(Buffer, Password, true);
    case 7: return m_tea->EncryptString(Buffer, Password, true);
    case 8: return m_twofish->EncryptString(Buffer, Password, true);
    default: return QString();
    }
}

// Every case reads its input as hex, matching what Encripta produces for the same number.
QString clsEncripta::Desencripta(int Tipo, QString Password, QString Buffer) {
    // Buffer is the dispatcher's own copy: a class that writes the decoded text back changes only it.
    if (blank(Buffer))
        return QString();
    switch (Tipo) {
    case 0: return m_blowfish->DecryptString(Buffer, Password, true);
    case 1: return m_des->DecryptString(Buffer, Password, true);
    case 2: return m_gost->DecryptString(Buffer, Password, true);
    case 3: return m_rc4->DecryptString(Buffer, Password, true);
    case 4: return m_rijndael->DecryptString(Buffer, Password, true);
    case 5: return m_serpent->DecryptString(Buffer, Password, true);
    case 6: return m_skipjack->DecryptString(Buffer, Password, true);
    case 7: return m_tea->DecryptString(Buffer, Password, true);
    case 8: return m_twofish->DecryptString(Buffer, Password, true);
    default: return QString();
    }
}

} // namespace zp
