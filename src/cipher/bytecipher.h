#pragma once
// The cipher classes with byte members: EncryptString, DecryptString and the file members
// all go through the class's byte members, as one character per byte (Windows-1252).

#include "cipher/cipherbase.h"

namespace zp {

class ByteCipher : public CipherBase {
    Q_OBJECT

public:
    // byteArray is replaced by its cipher form.
    void EncryptByte(QByteArray &byteArray, const QString &key = QString()) { encipherBytes(byteArray, key); }
    // byteArray is replaced by its plain form; a failure leaves it as far as it got.
    void DecryptByte(QByteArray &byteArray, const QString &key = QString()) { decipherBytes(byteArray, key); }

    // The cipher form of Text as one character per byte, or its hex text form.
    QString EncryptString(const QString &Text, const QString &key = QString(), bool OutputInHex = false);
    // The hex text form of Text's cipher form, as EncryptString gives it; Text is released
    // as soon as its bytes are taken, and the bytes are enciphered in place.
    QString EncryptStringToHex(QString &&Text, const QString &key = QString());
    // With IsTextInHex, Text is first replaced by the decoded cipher text.
    QString DecryptString(QString &Text, const QString &key = QString(), bool IsTextInHex = false);
    bool EncryptFile(const QString &InFile, const QString &OutFile, bool Overwrite, const QString &key = QString());
    bool DecryptFile(const QString &InFile, const QString &OutFile, bool Overwrite, const QString &key = QString());

protected:
    struct Rules {
        bool emptyTextShortcut = false; // DecryptString("") returns "" before the key is applied
        bool emptyInputAllowed = false; // an empty InFile is enciphered instead of refused
    };
    explicit ByteCipher(Rules rules, QObject *parent = nullptr) : CipherBase(parent), m_rules(rules) {}

    virtual void encipherBytes(QByteArray &byteArray, const QString &key) = 0;
    virtual void decipherBytes(QByteArray &byteArray, const QString &key) = 0;

private:
    Rules m_rules;
};

} // namespace zp
