#pragma once
// The message-content cipher: Blowfish with this system's own S-box arrangement,
// applied to a frame (random head, data length, zero fill) chained in CBC, with
// members for byte arrays, texts, hex texts and files.
//
// Invariants a change must keep (the network's other programs read and write these):
//  - a block is eight bytes read as two big-endian words, L (bytes 0-3) then R (bytes 4-7);
//  - frame: head word 1, head word 2, data length T (each 32-bit little-endian), the T data
//    bytes, then zero fill to the next multiple of 8 (the frame is 12 to 19 bytes longer than T);
//  - the whole frame is chained in CBC with a zero initial value;
//  - hex text form: two upper-case digits per byte, high half first, nothing else;
//  - texts and bytes convert through Windows-1252, one byte per character.

#include "cipher/blowfishtables.h"
#include "cipher/framedcipher.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace zp {

namespace blowfish {

// The block function on the tables in force.
struct Core {
    static constexpr qsizetype BlockSize = 8;
    PArray P = initialP;
    SBoxes S = initialS;

    std::uint32_t RoundFunction(std::uint32_t x) const {
        return ((S[0][x >> 24] + S[1][(x >> 16) & 0xFF]) ^ S[2][(x >> 8) & 0xFF]) + S[3][x & 0xFF];
    }
    void EncryptBlock(std::uint32_t &L, std::uint32_t &R) const {
        std::uint32_t l = L, r = R;
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            l ^= P[2 * k];
            r ^= RoundFunction(l);
            r ^= P[2 * k + 1];
            l ^= RoundFunction(r);
        }
        L = r ^ P[17];
        R = l ^ P[16];
    }
    void DecryptBlock(std::uint32_t &L, std::uint32_t &R) const {
        std::uint32_t l = R ^ P[16], r = L ^ P[17];
#pragma GCC unroll 8
        for (int k = 7; k >= 0; --k) {
            l ^= RoundFunction(r);
            r ^= P[2 * k + 1];
            r ^= RoundFunction(l);
            l ^= P[2 * k];
        }
        L = l;
        R = r;
    }
    void encrypt(uchar *block) const {
        std::uint32_t L = qFromBigEndian<std::uint32_t>(block), R = qFromBigEndian<std::uint32_t>(block + 4);
        EncryptBlock(L, R);
        qToBigEndian(L, block);
        qToBigEndian(R, block + 4);
    }
    void decrypt(uchar *block) const {
        std::uint32_t L = qFromBigEndian<std::uint32_t>(block), R = qFromBigEndian<std::uint32_t>(block + 4);
        DecryptBlock(L, R);
        qToBigEndian(L, block);
        qToBigEndian(R, block + 4);
    }
};

} // namespace blowfish

class clsCrypBlowfish : public FramedCipher {
    Q_OBJECT

public:
    explicit clsCrypBlowfish(QObject *parent = nullptr);
    ~clsCrypBlowfish() override; // wipes the key text and tables

    // Write-only key. Same text again: nothing happens. Empty text after a key: error 9.
    void Key(const QString &New_Value);

protected:
    void encipherBytes(QByteArray &byteArray, const QString &key) override;
    void decipherBytes(QByteArray &byteArray, const QString &key) override;

private:
    void applyKey(const QString &key);

    blowfish::Core m_core;
    QString m_keyText;
};

} // namespace zp
