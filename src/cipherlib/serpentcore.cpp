#include "cipherlib/serpentcore.h"

#include <QtEndian>

namespace zp::serpent {

// The S-boxes of the Serpent submission to the AES process.
const std::array<std::array<std::uint8_t, 16>, 8> S = {{
    {3, 8, 15, 1, 10, 6, 5, 11, 14, 13, 4, 2, 7, 0, 9, 12},
    {15, 12, 2, 7, 9, 0, 5, 10, 1, 11, 14, 8, 6, 13, 3, 4},
    {8, 6, 7, 9, 3, 12, 10, 15, 13, 1, 14, 4, 0, 11, 5, 2},
    {0, 15, 11, 8, 12, 9, 6, 3, 13, 1, 2, 4, 10, 7, 5, 14},
    {1, 15, 8, 3, 12, 0, 11, 6, 2, 5, 4, 10, 9, 14, 7, 13},
    {15, 5, 2, 11, 4, 10, 9, 12, 0, 3, 14, 8, 13, 6, 7, 1},
    {7, 2, 12, 5, 8, 4, 6, 11, 14, 9, 1, 15, 13, 3, 10, 0},
    {1, 13, 15, 0, 14, 8, 2, 11, 7, 4, 12, 10, 9, 3, 5, 6},
}};

namespace {

constexpr std::uint32_t Phi = 0x9E3779B9u;

std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

const std::array<std::array<std::uint8_t, 16>, 8> &inverseS() {
    static const auto inv = [] {
        std::array<std::array<std::uint8_t, 16>, 8> t{};
        for (int s = 0; s < 8; ++s)
            for (int v = 0; v < 16; ++v)
                t[s][S[s][v]] = std::uint8_t(v);
        return t;
    }();
    return inv;
}

Words slices(const std::array<std::uint8_t, 16> &box, const Words &x) {
    Words y{};
    for (int j = 0; j < 32; ++j) {
        const unsigned in = ((x[0] >> j) & 1) | ((x[1] >> j) & 1) << 1 | ((x[2] >> j) & 1) << 2 |
                            ((x[3] >> j) & 1) << 3;
        const unsigned out = box[in];
        for (int i = 0; i < 4; ++i)
            y[i] |= std::uint32_t((out >> i) & 1) << j;
    }
    return y;
}

void linear(Words &x) {
    x[0] = rotl(x[0], 13);
    x[2] = rotl(x[2], 3);
    x[3] = x[3] ^ x[2] ^ (x[0] << 3);
    x[1] = x[1] ^ x[0] ^ x[2];
    x[3] = rotl(x[3], 7);
    x[1] = rotl(x[1], 1);
    x[0] = x[0] ^ x[1] ^ x[3];
    x[2] = x[2] ^ x[3] ^ (x[1] << 7);
    x[0] = rotl(x[0], 5);
    x[2] = rotl(x[2], 22);
}

void inverseLinear(Words &x) {
    x[2] = rotr(x[2], 22);
    x[0] = rotr(x[0], 5);
    x[2] = x[2] ^ x[3] ^ (x[1] << 7);
    x[0] = x[0] ^ x[1] ^ x[3];
    x[3] = rotr(x[3], 7);
    x[1] = rotr(x[1], 1);
    x[3] = x[3] ^ x[2] ^ (x[0] << 3);
    x[1] = x[1] ^ x[0] ^ x[2];
    x[2] = rotr(x[2], 3);
    x[0] = rotr(x[0], 13);
}

void mix(Words &x, const Words &k) {
    for (int i = 0; i < 4; ++i)
        x[i] ^= k[i];
}

} // namespace

Words wordsFromBlock(const unsigned char *block) {
    Words x;
    for (int i = 0; i < 4; ++i)
        x[i] = qFromLittleEndian<std::uint32_t>(block + 4 * (3 - i));
    return x;
}

void blockFromWords(const Words &x, unsigned char *block) {
    for (int i = 0; i < 4; ++i)
        qToLittleEndian(x[i], block + 4 * (3 - i));
}

std::array<std::uint32_t, 8> keyWords(const unsigned char *key32) {
    std::array<std::uint32_t, 8> w;
    for (int i = 0; i < 8; ++i)
        w[i] = qFromLittleEndian<std::uint32_t>(key32 + 4 * (7 - i));
    return w;
}

Words applySBox(int s, const Words &x) { return slices(S[s], x); }
Words applyInverseSBox(int s, const Words &x) { return slices(inverseS()[s], x); }

void Core::ScheduleKey(const std::array<std::uint32_t, 8> &key) {
    std::array<std::uint32_t, 140> w{};
    for (int i = 0; i < 8; ++i)
        w[i] = key[i];
    for (int j = 0; j < 132; ++j)
        w[j + 8] = rotl(w[j] ^ w[j + 3] ^ w[j + 5] ^ w[j + 7] ^ Phi ^ std::uint32_t(j), 11);
    for (int r = 0; r <= 32; ++r) {
        const Words in = {w[8 + 4 * r], w[9 + 4 * r], w[10 + 4 * r], w[11 + 4 * r]};
        K[r] = applySBox(((3 - r) % 8 + 8) % 8, in);
    }
}

Words Core::EncryptBlock(Words x) const {
    for (int r = 0; r < 32; ++r) {
        mix(x, K[r]);
        x = applySBox(r % 8, x);
        if (r < 31)
            linear(x);
    }
    mix(x, K[32]);
    return x;
}

Words Core::DecryptBlock(Words x) const {
    mix(x, K[32]);
    x = applyInverseSBox(7, x);
    for (int r = 31; r >= 1; --r) {
        mix(x, K[r]);
        inverseLinear(x);
        x = applyInverseSBox((r - 1) % 8, x);
    }
    mix(x, K[0]);
    return x;
}

} // namespace zp::serpent
