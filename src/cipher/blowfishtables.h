#pragma once
// Initial tables of the message-content cipher.
//
// initialP holds the first 18 words of the hexadecimal fraction of pi, in order.
// initialS holds the next 1024 words of that stream in this system's own arrangement:
// stream word n sits in box n % 4, entry n / 4 (so box b, entry e holds word 4e + b).
// The arrangement is part of the exchange format; it must never change.

#include <array>
#include <cstdint>

namespace zp::blowfish {

constexpr int PWords = 18;
constexpr int Boxes = 4;
constexpr int BoxEntries = 256;

using PArray = std::array<std::uint32_t, PWords>;
using SBoxes = std::array<std::array<std::uint32_t, BoxEntries>, Boxes>;

// The 1042 words of pi's hexadecimal fraction that follow the "3.", as one stream.
extern const std::array<std::uint32_t, PWords + Boxes * BoxEntries> piStream;

extern const PArray initialP;
extern const SBoxes initialS;

} // namespace zp::blowfish
