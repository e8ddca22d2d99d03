#pragma once
// The tables of FIPS 46-3 (DES), as the standard prints them: 1-based bit positions,
// bit 1 the most significant bit of the first byte; and the machine-word tables built
// from them once.

#include <array>
#include <cstdint>

namespace zp::des {

extern const std::array<std::uint8_t, 64> IP;
extern const std::array<std::uint8_t, 64> FP; // IP⁻¹
extern const std::array<std::uint8_t, 48> E;
extern const std::array<std::uint8_t, 32> P;
extern const std::array<std::uint8_t, 56> PC1;
extern const std::array<std::uint8_t, 48> PC2;
extern const std::array<std::uint8_t, 16> Shifts;
extern const std::array<std::array<std::uint8_t, 64>, 8> S; // S1 to S8, row by row (row * 16 + column)

// Built from the tables above.
struct WordTables {
    // SP[s][x]: S-box s + 1 of the six bits x (b0 the most significant), placed at its four
    // output bits and permuted by P, as a 32-bit word (bit 1 the most significant).
    std::array<std::array<std::uint32_t, 64>, 8> SP;
    // A 64-bit permutation as eight lookups: the permuted bits of byte k of the input.
    std::array<std::array<std::uint64_t, 256>, 8> IPbytes;
    std::array<std::array<std::uint64_t, 256>, 8> FPbytes;
};
const WordTables &wordTables();

} // namespace zp::des
