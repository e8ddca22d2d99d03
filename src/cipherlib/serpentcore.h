#pragma once
// Serpent (Anderson, Biham and Knudsen, 1998) with a 256-bit key, in the words of the
// published bitsliced description: X0 holds bits 0 to 31 of the 128-bit block.

#include <array>
#include <cstdint>

namespace zp::serpent {

extern const std::array<std::array<std::uint8_t, 16>, 8> S; // S0 to S7

using Words = std::array<std::uint32_t, 4>;

struct Core {
    std::array<Words, 33> K{}; // round keys K0 to K32

    // key: the eight words w-8 to w-1 of the published description.
    void ScheduleKey(const std::array<std::uint32_t, 8> &key);
    Words EncryptBlock(Words x) const;
    Words DecryptBlock(Words x) const;
};

// S-box s applied bitslice-wise, and its inverse.
Words applySBox(int s, const Words &x);
Words applyInverseSBox(int s, const Words &x);

// The class's byte order: a 16-byte block's 4-byte groups in reverse, each little-endian
// (X0 from bytes 12-15); the key's eight groups likewise (w-8 from bytes 28-31). With it the
// class computes the published cipher on group-reversed key, block and result.
Words wordsFromBlock(const unsigned char *block);
void blockFromWords(const Words &x, unsigned char *block);
std::array<std::uint32_t, 8> keyWords(const unsigned char *key32);

} // namespace zp::serpent
