/*
 * Turns texts and files into bytes, one character per byte, hands them to the subclass's
 * encipherBytes or decipherBytes, and turns the result back into text, hex text or a written file.
 */
#include "cipher/bytecipher.h"

#include "platform/ansi.h"

namespace zp {

QString ByteCipher::EncryptString(const QString &Text, const QString &key, bool OutputInHex) {
    QByteArray bytes = ansi::fromUnicode(Text);
    encipherBytes(bytes, key);
    // One character per byte converts back to the same bytes, so the hex form is taken from them.
    return OutputInHex ? ToHex(bytes) : ansi::toUnicode(bytes);
}

QString ByteCipher::EncryptStringToHex(QString &&Text, const QString &key) {
    QByteArray bytes = ansi::fromUnicode(Text);
    // The plain text is emptied as soon as its bytes exist, and the plain bytes once the hex text
    // is made.
    Text = QString();
    encipherBytes(bytes, key);
    QString hex = ToHex(bytes);
    bytes = QByteArray();
    return hex;
}

QString ByteCipher::DecryptString(QString &Text, const QString &key, bool IsTextInHex) {
    m_lastFrameOk = false; // nothing deciphered yet in this call
    // Whether empty text returns before the key is applied is the subclass's rule.
    if (m_rules.emptyTextShortcut && Text.isEmpty())
        return QString();
    QByteArray bytes;
    if (IsTextInHex) {
        bytes = FromHex(Text);
        // The caller's text is replaced: hex "4142" leaves Text as "AB".
        Text = ansi::toUnicode(bytes);
    } else {
        bytes = ansi::fromUnicode(Text);
    }
    decipherBytes(bytes, key);
    return ansi::toUnicode(bytes);
}

bool ByteCipher::EncryptFile(const QString &InFile, const QString &OutFile, bool Overwrite, const QString &key) {
    return transformFile(InFile, OutFile, Overwrite, m_rules.emptyInputAllowed,
                         [&](QByteArray &bytes) { encipherBytes(bytes, key); });
}

bool ByteCipher::DecryptFile(const QString &InFile, const QString &OutFile, bool Overwrite, const QString &key) {
    // Cleared here too, so a file refused before deciphering reports failure.
    m_lastFrameOk = false;
    return transformFile(InFile, OutFile, Overwrite, m_rules.emptyInputAllowed,
                         [&](QByteArray &bytes) { decipherBytes(bytes, key); });
}

} // namespace zp
