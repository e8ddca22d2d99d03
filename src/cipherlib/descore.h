#pragma once
// DES (FIPS 46-3) on machine words: eight key bytes in, one 8-byte block in place.
// Bit order of the standard: bit 1 is the most significant bit of byte 0.

#include "cipherlib/destables.h"

#include <QtEndian>
#include <QtGlobal>
#include <array>
#include <cstdint>

namespace zp::des {

struct Core {
    static constexpr qsizetype BlockSize = 8;

    // Sixteen round keys, each as eight 6-bit groups (group 0 = round key bits 1 to 6).
    std::array<std::array<std::uint8_t, 8>, 16> roundKeys{};
    const WordTables *tables = &wordTables();

    // The round keys of eight key bytes; parity bits take no part.
    void setKey(const uchar key[8]);

    void encrypt(uchar *block) const { crypt(block, false); }
    void decrypt(uchar *block) const { crypt(block, true); }

private:
    static std::uint32_t rotl(std::uint32_t x, int n) { return n == 0 ? x : (x << n) | (x >> (32 - n)); }

    static std::uint64_t permuteBytes(std::uint64_t in, const std::array<std::array<std::uint64_t, 256>, 8> &t) {
        return t[0][in >> 56] | t[1][(in >> 48) & 0xFF] | t[2][(in >> 40) & 0xFF] | t[3][(in >> 32) & 0xFF] |
               t[4][(in >> 24) & 0xFF] | t[5][(in >> 16) & 0xFF] | t[6][(in >> 8) & 0xFF] | t[7][in & 0xFF];
    }

    std::uint32_t f(std::uint32_t r, const std::array<std::uint8_t, 8> &k) const {
        // Group s of E(R) is the six bits starting at bit 4s (bit 0 standing for bit 32).
        const auto &sp = tables->SP;
        return sp[0][((rotl(r, 31) >> 26) ^ k[0]) & 63] | sp[1][((rotl(r, 3) >> 26) ^ k[1]) & 63] |
               sp[2][((rotl(r, 7) >> 26) ^ k[2]) & 63] | sp[3][((rotl(r, 11) >> 26) ^ k[3]) & 63] |
               sp[4][((rotl(r, 15) >> 26) ^ k[4]) & 63] | sp[5][((rotl(r, 19) >> 26) ^ k[5]) & 63] |
               sp[6][((rotl(r, 23) >> 26) ^ k[6]) & 63] | sp[7][((rotl(r, 27) >> 26) ^ k[7]) & 63];
    }

    void crypt(uchar *block, bool decipher) const {
        const std::uint64_t x = permuteBytes(qFromBigEndian<std::uint64_t>(block), tables->IPbytes);
        std::uint32_t l = std::uint32_t(x >> 32), r = std::uint32_t(x);
        if (!decipher) {
            for (int n = 0; n < 16; n += 2) {
                l ^= f(r, roundKeys[n]);
                r ^= f(l, roundKeys[n + 1]);
            }
        } else {
            for (int n = 15; n > 0; n -= 2) {
                l ^= f(r, roundKeys[n]);
                r ^= f(l, roundKeys[n - 1]);
            }
        }
        // The halves are exchanged after the last round.
        const std::uint64_t pre = (std::uint64_t(r) << 32) | l;
        qToBigEndian(permuteBytes(pre, tables->FPbytes), block);
    }
};

} // namespace zp::des
