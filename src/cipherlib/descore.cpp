/*
 * Turns eight key bytes into the sixteen DES round keys that Core's crypt reads, keeping C and D
 * together in one 56-entry bit array.
 */
#include "cipherlib/descore.h"

namespace zp::des {

void Core::setKey(const uchar key[8]) {
    // Key bits, bit 1 first, one per entry.
    std::array<std::uint8_t, 64> bits{};
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 8; ++j)
            bits[8 * k + j] = (key[k] >> (7 - j)) & 1;
    // cd[0..27] holds C and cd[28..55] holds D.
    std::array<std::uint8_t, 56> cd{};
    for (int i = 0; i < 56; ++i)
        cd[i] = bits[PC1[i] - 1];
    for (int n = 0; n < 16; ++n) {
        for (int s = 0; s < Shifts[n]; ++s) {
            // C and D each rotate left by one.
            const std::uint8_t c0 = cd[0], d0 = cd[28];
            for (int i = 0; i < 27; ++i) {
                cd[i] = cd[i + 1];
                cd[28 + i] = cd[29 + i];
            }
            cd[27] = c0;
            cd[55] = d0;
        }
        // The first PC2 bit becomes the group's top bit, matching the 6-bit slices f takes of
        // E(R).
        for (int g = 0; g < 8; ++g) {
            std::uint8_t v = 0;
            for (int b = 0; b < 6; ++b)
                v = std::uint8_t((v << 1) | cd[PC2[6 * g + b] - 1]);
            roundKeys[n][g] = v;
        }
    }
}

} // namespace zp::des
