#pragma once
// Rijndael with a 256-bit block and a 256-bit key (not AES, whose block is 128 bits), each
// block enciphered alone (ECB): identical 32-byte blocks give identical cipher blocks, and
// the same text and key always give the same cipher text.
//
// A legacy cipher, kept so that stored data and the network's other programs stay readable;
// nothing new in the program may pick it to protect data.
//
// Invariants a change must keep:
//  - texts and keys are taken as their 16-bit character codes, low byte first;
//  - the key is the first 32 of those bytes (16 characters), zero-filled; an empty key is
//    the all-zero key; nothing is kept between calls;
//  - framing: L (32-bit little-endian), the L plain bytes, zero fill to a multiple of 32;
//  - reading: a byte count that is no multiple of 32, or a prefix that is not 1 to C - 4,
//    gives an empty text.

#include "cipher/cipherbase.h"

namespace zp {

class clsCrypRijndael : public CipherBase {
    Q_OBJECT

public:
    explicit clsCrypRijndael(QObject *parent = nullptr);

    QString EncryptString(const QString &Text, const QString &key = QString(), bool OutputInHex = false);
    bool EncryptFile(const QString &InFile, const QString &OutFile, bool Overwrite, const QString &key = QString());
    bool DecryptFile(const QString &InFile, const QString &OutFile, bool Overwrite, const QString &key = QString());
    // Malformed hex (empty, odd length: error 9; a pair that is not two hex digits: error 13)
    // raises; Text is first replaced by its hex form when IsTextInHex is false.
    QString DecryptString(QString &Text, const QString &key = QString(), bool IsTextInHex = false);

private:
    QByteArray EncryptFramed(const QByteArray &plain, const QByteArray &keyBytes);
    QByteArray DecryptFramed(const QByteArray &cipherBytes, const QByteArray &keyBytes);
};

} // namespace zp
