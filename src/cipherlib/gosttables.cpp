/*
 * Holds the substitution rows and builds from them, once, the four byte-wide tables that
 * RoundFunction reads.
 */
#include "cipherlib/gostcore.h"

namespace zp::gost {

// The rows of one published GOST 28147-89 parameter set: id-GostR3411-94-TestParamSet
// (RFC 4357, OID 1.2.643.2.2.31.0), K1 to K8 as S0 to S7.
const std::array<std::array<std::uint8_t, 16>, 8> Rows = {{
    {4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3},
    {14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9},
    {5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11},
    {7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3},
    {6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2},
    {4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14},
    {13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12},
    {1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12},
}};

// T10 maps byte b to Rows[1] of its high nibble over Rows[0] of its low nibble, and the other
// tables pair their rows the same way; for b = 0x12, T10 gives 11 << 4 | 9 = 0xB9. The local
// static is built on the first call only.
const Tables &tables() {
    static const Tables built = [] {
        Tables t{};
        for (int b = 0; b < 256; ++b) {
            const int h = b >> 4, l = b & 15;
            t.T10[b] = std::uint8_t(Rows[1][h] << 4 | Rows[0][l]);
            t.T32[b] = std::uint8_t(Rows[3][h] << 4 | Rows[2][l]);
            t.T54[b] = std::uint8_t(Rows[5][h] << 4 | Rows[4][l]);
            t.T76[b] = std::uint8_t(Rows[7][h] << 4 | Rows[6][l]);
        }
        return t;
    }();
    return built;
}

} // namespace zp::gost
