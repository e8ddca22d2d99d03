#pragma once
// Twofish (Schneier et al., 1998): 128-bit block, 16 rounds, key-dependent S-boxes.
// Key sizes 128, 192 and 256 bits are the published cipher; 64 bits is scheduled with one
// word pair (k = 1); 32 bits is zero-extended to 64 and scheduled the same way.
// Block words little-endian, word w from bytes 4w to 4w + 3.

#include <QtEndian>
#include <QtGlobal>
#include <array>
#include <cstdint>

namespace zp::twofish {

struct Tables {
    std::array<std::uint8_t, 256> q0, q1;
    // MDS[c][x]: column c of the MDS matrix times the final permutation of position c applied to x.
    std::array<std::array<std::uint32_t, 256>, 4> MDS;
};
const Tables &tables();

// The RS code of the key's word pair (E, O), over GF(2^8) modulo 0x14D.
std::uint32_t RS(std::uint32_t E, std::uint32_t O);
// The function h of X with k key words L[0 .. k - 1].
std::uint32_t h(std::uint32_t X, const std::uint32_t *L, int k);

struct Core {
    static constexpr qsizetype BlockSize = 16;

    int k = 0;                                            // key word pairs; 0 while no key is set
    std::array<std::uint32_t, 40> K{};                    // whitening and round subkeys
    std::array<std::array<std::uint32_t, 256>, 4> sbox{}; // g as four lookups

    // length: 4, 8, 16, 24 or 32 key bytes.
    void setKey(const uchar *key, int length);
    bool keyed() const { return k > 0; }

    std::uint32_t g(std::uint32_t x) const {
        return sbox[0][x & 0xFF] ^ sbox[1][(x >> 8) & 0xFF] ^ sbox[2][(x >> 16) & 0xFF] ^ sbox[3][x >> 24];
    }
    static std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
    static std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

    void encrypt(uchar *b) const {
        std::uint32_t r0 = qFromLittleEndian<std::uint32_t>(b) ^ K[0];
        std::uint32_t r1 = qFromLittleEndian<std::uint32_t>(b + 4) ^ K[1];
        std::uint32_t r2 = qFromLittleEndian<std::uint32_t>(b + 8) ^ K[2];
        std::uint32_t r3 = qFromLittleEndian<std::uint32_t>(b + 12) ^ K[3];
        for (int j = 8; j < 40; j += 4) {
            std::uint32_t t0 = g(r0), t1 = g(rotl(r1, 8));
            r2 = rotr(r2 ^ (t0 + t1 + K[j]), 1);
            r3 = rotl(r3, 1) ^ (t0 + 2 * t1 + K[j + 1]);
            t0 = g(r2);
            t1 = g(rotl(r3, 8));
            r0 = rotr(r0 ^ (t0 + t1 + K[j + 2]), 1);
            r1 = rotl(r1, 1) ^ (t0 + 2 * t1 + K[j + 3]);
        }
        qToLittleEndian(r2 ^ K[4], b);
        qToLittleEndian(r3 ^ K[5], b + 4);
        qToLittleEndian(r0 ^ K[6], b + 8);
        qToLittleEndian(r1 ^ K[7], b + 12);
    }

    void decrypt(uchar *b) const {
        std::uint32_t r2 = qFromLittleEndian<std::uint32_t>(b) ^ K[4];
        std::uint32_t r3 = qFromLittleEndian<std::uint32_t>(b + 4) ^ K[5];
        std::uint32_t r0 = qFromLittleEndian<std::uint32_t>(b + 8) ^ K[6];
        std::uint32_t r1 = qFromLittleEndian<std::uint32_t>(b + 12) ^ K[7];
        for (int j = 39; j > 10; j -= 4) {
            std::uint32_t t0 = g(r2), t1 = g(rotl(r3, 8));
            r1 = rotr(r1 ^ (t0 + 2 * t1 + K[j]), 1);
            r0 = rotl(r0, 1) ^ (t0 + t1 + K[j - 1]);
            t0 = g(r0);
            t1 = g(rotl(r1, 8));
            r3 = rotr(r3 ^ (t0 + 2 * t1 + K[j - 2]), 1);
            r2 = rotl(r2, 1) ^ (t0 + t1 + K[j - 3]);
        }
        qToLittleEndian(r0 ^ K[0], b);
        qToLittleEndian(r1 ^ K[1], b + 4);
        qToLittleEndian(r2 ^ K[2], b + 8);
        qToLittleEndian(r3 ^ K[3], b + 12);
    }
};

} // namespace zp::twofish
