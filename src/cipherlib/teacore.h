#pragma once
// TEA, the Tiny Encryption Algorithm (Wheeler and Needham, 1994): 128-bit key, 64-bit block,
// 32 cycles; words big-endian, y from bytes 0-3 and z from bytes 4-7.

#include <QtEndian>
#include <QtGlobal>
#include <array>
#include <cstdint>

namespace zp::tea {

constexpr std::uint32_t Delta = 0x9E3779B9u;

struct Core {
    static constexpr qsizetype BlockSize = 8;

    std::array<std::uint32_t, 4> K{};

    // K0 to K3 from 16 key bytes, each word big-endian.
    void setKey(const uchar key[16]) {
        for (int i = 0; i < 4; ++i)
            K[i] = qFromBigEndian<std::uint32_t>(key + 4 * i);
    }

    void encrypt(uchar *block) const {
        std::uint32_t y = qFromBigEndian<std::uint32_t>(block), z = qFromBigEndian<std::uint32_t>(block + 4);
        std::uint32_t sum = 0;
        for (int n = 0; n < 32; ++n) {
            sum += Delta;
            y += ((z << 4) + K[0]) ^ (z + sum) ^ ((z >> 5) + K[1]);
            z += ((y << 4) + K[2]) ^ (y + sum) ^ ((y >> 5) + K[3]);
        }
        qToBigEndian(y, block);
        qToBigEndian(z, block + 4);
    }

    void decrypt(uchar *block) const {
        std::uint32_t y = qFromBigEndian<std::uint32_t>(block), z = qFromBigEndian<std::uint32_t>(block + 4);
        std::uint32_t sum = 0xC6EF3720u; // 32 * Delta
        for (int n = 0; n < 32; ++n) {
            z -= ((y << 4) + K[2]) ^ (y + sum) ^ ((y >> 5) + K[3]);
            y -= ((z << 4) + K[0]) ^ (z + sum) ^ ((z >> 5) + K[1]);
            sum -= Delta;
        }
        qToBigEndian(y, block);
        qToBigEndian(z, block + 4);
    }
};

} // namespace zp::tea
