#pragma once
// Twofish in the cipher frame, block 16, chained in CBC.
//
// A legacy cipher, kept so that stored data and the network's other programs stay readable;
// nothing new in the program may pick it to protect data.
//
// Key rule: the key text's bytes (Windows-1252), zero-filled up to MinKeyLength bits (at most
// 32 bytes), then cut or zero-filled to the key size its bit count n = 8 x characters picks:
// n <= 32: 32 bits, <= 64: 64, <= 128: 128, <= 192: 192, else 256. Every set runs the rule.
// Enciphering before any key is set is error 9; deciphering then leaves the array unchanged.

#include "cipher/framedcipher.h"
#include "cipher/keyholder.h"
#include "cipherlib/twofishcore.h"

namespace zp {

class clsCrypTwofish : public FramedCipher {
    Q_OBJECT

public:
    explicit clsCrypTwofish(QObject *parent = nullptr);

    void Key(const QString &New_Value) { Key(0, New_Value); }
    void Key(int MinKeyLength, const QString &New_Value);

protected:
    void encipherBytes(QByteArray &byteArray, const QString &key) override;
    void decipherBytes(QByteArray &byteArray, const QString &key) override;

private:
    cipher::KeyHolder<twofish::Core> m_key;
};

} // namespace zp
