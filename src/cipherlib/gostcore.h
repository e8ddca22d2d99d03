#pragma once
// The GOST-structured block function of clsCrypGost: eight 32-bit subkeys, 32 steps,
// a 4-bit substitution and a rotation by 11. Its byte orders are its own (block words
// big-endian, subkeys little-endian, substituted bytes placed in reverse), so it does
// not interoperate with GOST 28147-89 implementations.

#include <QtEndian>
#include <QtGlobal>
#include <array>
#include <cstdint>

namespace zp::gost {

// The substitution rows S0 to S7 (gosttables.cpp names their source).
extern const std::array<std::array<std::uint8_t, 16>, 8> Rows;

// T10, T32, T54, T76: two rows side by side, the high nibble through the odd row.
struct Tables {
    std::array<std::uint8_t, 256> T10, T32, T54, T76;
};
const Tables &tables();

struct Core {
    static constexpr qsizetype BlockSize = 8;

    std::array<std::uint32_t, 8> K{};
    const Tables *t = &tables();

    // Subkey Kj from key bytes 4j to 4j + 3, the first least significant.
    void setKey(const uchar key[32]) {
        for (int j = 0; j < 8; ++j)
            K[j] = qFromLittleEndian<std::uint32_t>(key + 4 * j);
    }

    static std::uint32_t RoundFunction(std::uint32_t w, std::uint32_t k, const Tables &t) {
        const std::uint32_t x = w + k;
        const std::uint32_t y = std::uint32_t(t.T10[x >> 24]) | std::uint32_t(t.T32[(x >> 16) & 0xFF]) << 8 |
                                std::uint32_t(t.T54[(x >> 8) & 0xFF]) << 16 | std::uint32_t(t.T76[x & 0xFF]) << 24;
        return (y << 11) | (y >> 21);
    }
    std::uint32_t RoundFunction(std::uint32_t w, std::uint32_t k) const { return RoundFunction(w, k, *t); }

    void encrypt(uchar *block) const {
        std::uint32_t n1 = qFromBigEndian<std::uint32_t>(block), n2 = qFromBigEndian<std::uint32_t>(block + 4);
        for (int pass = 0; pass < 3; ++pass) {
            for (int j = 0; j < 8; j += 2) {
                n2 ^= RoundFunction(n1, K[j]);
                n1 ^= RoundFunction(n2, K[j + 1]);
            }
        }
        for (int j = 7; j > 0; j -= 2) {
            n2 ^= RoundFunction(n1, K[j]);
            n1 ^= RoundFunction(n2, K[j - 1]);
        }
        qToBigEndian(n1, block);
        qToBigEndian(n2, block + 4);
    }

    void decrypt(uchar *block) const {
        std::uint32_t n1 = qFromBigEndian<std::uint32_t>(block), n2 = qFromBigEndian<std::uint32_t>(block + 4);
        for (int j = 0; j < 8; j += 2) {
            n1 ^= RoundFunction(n2, K[j]);
            n2 ^= RoundFunction(n1, K[j + 1]);
        }
        for (int pass = 0; pass < 3; ++pass) {
            for (int j = 7; j > 0; j -= 2) {
                n1 ^= RoundFunction(n2, K[j]);
                n2 ^= RoundFunction(n1, K[j - 1]);
            }
        }
        qToBigEndian(n1, block);
        qToBigEndian(n2, block + 4);
    }
};

} // namespace zp::gost
