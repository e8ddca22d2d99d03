/*
 * Builds the shared Twofish lookup tables and the key schedule that Core's inline encrypt and
 * decrypt read. tables() derives q0, q1 and four MDS columns once from the nibble permutations.
 * hByte and h run key words through these tables, and RS folds each key word pair into one word.
 * Core::setKey derives the 40 subkeys through h, and the four S-box columns from the RS words, so
 * g needs only four lookups; setKey has to run before encrypt or decrypt.
 */
#include "cipherlib/twofishcore.h"

#include <cstring>

namespace zp::twofish {

namespace {

// The 4-bit permutations t0 to t3 from which the Twofish paper builds q0 and q1.
constexpr std::uint8_t tq0[4][16] = {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
                                     {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
                                     {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
                                     {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}};
constexpr std::uint8_t tq1[4][16] = {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
                                     {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
                                     {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
                                     {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}};

// Splits x into nibbles a and b, mixes them, passes them through t[0] and t[1], mixes again and
// passes them through t[2] and t[3], with t[3] giving the high nibble; ror4 rotates a nibble right
// by one (ror4(1) is 8), and (8 * a) & 15 keeps only a's low bit, moved to bit 3.
std::uint8_t qPermutation(const std::uint8_t t[4][16], std::uint8_t x) {
    const auto ror4 = [](int v) { return ((v >> 1) | (v << 3)) & 15; };
    int a = x >> 4, b = x & 15;
    int a1 = a ^ b, b1 = (a ^ ror4(b) ^ (8 * a)) & 15;
    int a2 = t[0][a1], b2 = t[1][b1];
    int a3 = a2 ^ b2, b3 = (a2 ^ ror4(b2) ^ (8 * a2)) & 15;
    return std::uint8_t(16 * t[3][b3] + t[2][a3]);
}

// Products with the MDS matrix elements over GF(2^8) modulo 0x169.
std::uint8_t s1(std::uint8_t y) { return std::uint8_t((y >> 1) ^ ((y & 1) ? 0xB4 : 0)); }
// Both products are built from y, s1(y) and s2(y), so each costs only shifts and XORs.
std::uint8_t s2(std::uint8_t y) { return std::uint8_t((y >> 2) ^ ((y & 2) ? 0xB4 : 0) ^ ((y & 1) ? 0x5A : 0)); }
std::uint8_t mul5B(std::uint8_t y) { return std::uint8_t(y ^ s2(y)); }
std::uint8_t mulEF(std::uint8_t y) { return std::uint8_t(y ^ s1(y) ^ s2(y)); }

// Low byte first: word(1, 2, 3, 4) is 0x04030201.
std::uint32_t word(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    return std::uint32_t(b0) | std::uint32_t(b1) << 8 | std::uint32_t(b2) << 16 | std::uint32_t(b3) << 24;
}

Tables build() {
    Tables t{};
    for (int x = 0; x < 256; ++x) {
        t.q0[x] = qPermutation(tq0, std::uint8_t(x));
        t.q1[x] = qPermutation(tq1, std::uint8_t(x));
    }
    for (int x = 0; x < 256; ++x) {
        const std::uint8_t a = t.q1[x], b = t.q0[x];
        t.MDS[0][x] = word(a, mul5B(a), mulEF(a), mulEF(a));
        t.MDS[1][x] = word(mulEF(b), mulEF(b), mul5B(b), b);
        t.MDS[2][x] = word(mul5B(a), mulEF(a), a, mulEF(a));
        t.MDS[3][x] = word(mul5B(b), b, mulEF(b), mul5B(b));
    }
    return t;
}

// Stage permutations per key word (row: L[0] to L[3]), byte positions 0 to 3; true = q1.
constexpr bool stageQ1[4][4] = {
    {false, false, true, true}, {false, true, false, true}, {true, true, false, false}, {true, false, false, true}};

// Runs byte j through stages L[k - 1] down to L[0], each applying q0 or q1 as stageQ1 says and
// then XORing in byte j of that key word; the MDS tables add the last permutation and the matrix.
std::uint8_t hByte(const Tables &t, std::uint8_t y, int j, const std::uint32_t *L, int k) {
    for (int s = k - 1; s >= 0; --s)
        y = std::uint8_t((stageQ1[s][j] ? t.q1[y] : t.q0[y]) ^ std::uint8_t(L[s] >> (8 * j)));
    return y;
}

} // namespace

// The local static is built on the first call, and C++ initialises it once even when threads call
// together.
const Tables &tables() {
    static const Tables built = build();
    return built;
}

std::uint32_t RS(std::uint32_t E, std::uint32_t O) {
    // A step shifts r left by a byte and folds the byte b pushed out back in through g2 and g3; O
    // enters first, so its bytes pass eight steps and E's four.
    const auto step = [](std::uint32_t r) {
        const std::uint32_t b = r >> 24;
        const std::uint32_t g2 = ((b << 1) ^ ((b & 0x80) ? 0x14D : 0)) & 0xFF;
        const std::uint32_t g3 = (b >> 1) ^ ((b & 1) ? 0xA6 : 0) ^ g2;
        return (r << 8) ^ (g3 << 24) ^ (g2 << 16) ^ (g3 << 8) ^ b;
    };
    std::uint32_t r = O;
    for (int i = 0; i < 4; ++i)
        r = step(r);
    r ^= E;
    for (int i = 0; i < 4; ++i)
        r = step(r);
    return r;
}

std::uint32_t h(std::uint32_t X, const std::uint32_t *L, int k) {
    const Tables &t = tables();
    std::uint32_t out = 0;
    for (int j = 0; j < 4; ++j)
        out ^= t.MDS[j][hByte(t, std::uint8_t(X >> (8 * j)), j, L, k)];
    return out;
}

void Core::setKey(const uchar *key, int length) {
    uchar bytes[32] = {};
    std::memcpy(bytes, key, static_cast<size_t>(length));
    // 16 bytes give 2 word pairs and 32 give 4; 4 bytes give 1, the other four bytes staying zero
    // from the cleared buffer.
    k = length < 8 ? 1 : length / 8; // 4 bytes: zero-extended to one word pair

    std::uint32_t Me[4] = {}, Mo[4] = {}, S[4] = {};
    for (int i = 0; i < k; ++i) {
        Me[i] = qFromLittleEndian<std::uint32_t>(bytes + 8 * i);
        Mo[i] = qFromLittleEndian<std::uint32_t>(bytes + 8 * i + 4);
        // Filled in reverse, so the first pair's word sits in S[k - 1], the stage hByte applies
        // first.
        S[k - 1 - i] = RS(Me[i], Mo[i]);
    }
    for (int i = 0; i < 20; ++i) {
        // Each byte of i * 0x02020202 is 2i, and adding 0x01010101 makes it 2i + 1: i = 3 gives
        // 0x06060606 and 0x07070707.
        const std::uint32_t A = h(std::uint32_t(i) * 0x02020202u, Me, k);
        const std::uint32_t B = rotl(h(std::uint32_t(i) * 0x02020202u + 0x01010101u, Mo, k), 8);
        K[2 * i] = A + B;
        K[2 * i + 1] = rotl(A + 2 * B, 9);
    }
    const Tables &t = tables();
    // sbox[j][x] is h's path for byte x at position j with the S words, so g on four lookups
    // equals h with S.
    for (int x = 0; x < 256; ++x)
        for (int j = 0; j < 4; ++j)
            sbox[j][x] = t.MDS[j][hByte(t, std::uint8_t(x), j, S, k)];
}

} // namespace zp::twofish
