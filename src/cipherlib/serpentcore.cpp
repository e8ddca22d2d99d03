/*
 * Runs Serpent on four 32-bit words and applies each S-box bitsliced: bit j of the four words
 * forms one 4-bit input, so a single call substitutes all 32 positions. The tables are turned once
 * into algebraic normal form, which slices evaluates with AND and XOR. ScheduleKey fills the 33
 * round keys that EncryptBlock and DecryptBlock read.
 */
#include "cipherlib/serpentcore.h"

#include <QtEndian>
#include <bit>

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

// A 4-bit S-box in bitsliced form: each output bit as the exclusive-or of products of input
// bits (its algebraic normal form), worked out once from the table.
struct SlicedBox {
    std::array<std::uint16_t, 4> monomials{}; // output bit i: bit m set when the product m is a term
};

// The binary Möbius transform turns each output bit's truth table into normal form; after the
// passes, f[m] is 1 exactly when the product of the input bits in m is a term.
SlicedBox slicedBox(const std::array<std::uint8_t, 16> &box) {
    SlicedBox sliced;
    for (int i = 0; i < 4; ++i) {
        std::array<std::uint8_t, 16> f{};
        for (int v = 0; v < 16; ++v)
            f[v] = (box[v] >> i) & 1;
        for (int b = 0; b < 4; ++b)
            for (int v = 0; v < 16; ++v)
                if (v & (1 << b))
                    f[v] ^= f[v ^ (1 << b)];
        for (int m = 0; m < 16; ++m)
            if (f[m])
                sliced.monomials[i] |= std::uint16_t(1u << m);
    }
    return sliced;
}

struct SlicedBoxes {
    std::array<SlicedBox, 8> forward, inverse;
};

// Inverse boxes come from inverting each table, so DecryptBlock uses the same bitsliced
// evaluation.
const SlicedBoxes &slicedBoxes() {
    static const SlicedBoxes boxes = [] {
        SlicedBoxes b;
        for (int s = 0; s < 8; ++s) {
            std::array<std::uint8_t, 16> inv{};
            for (int v = 0; v < 16; ++v)
                inv[S[s][v]] = std::uint8_t(v);
            b.forward[s] = slicedBox(S[s]);
            b.inverse[s] = slicedBox(inv);
        }
        return b;
    }();
    return boxes;
}

// Bit j of x0 to x3 (x0 the least significant) is the 4-bit input of position j.
Words slices(const SlicedBox &box, const Words &x) {
    // product[m] is the AND of x[b] for each bit b set in m, built from m with its lowest bit
    // cleared; for example, product[6] = product[4] & x[1].
    std::array<std::uint32_t, 16> product;
    product[0] = 0xFFFFFFFFu;
    for (int m = 1; m < 16; ++m)
        product[m] = product[m & (m - 1)] & x[std::countr_zero(unsigned(m))];
    Words y{};
    for (int i = 0; i < 4; ++i)
        for (int m = 0; m < 16; ++m)
            if (box.monomials[i] & (1u << m))
                y[i] ^= product[m];
    return y;
}

// Serpent's linear transformation; the shifts by 3 and 7 are plain shifts, not rotations, and
// inverseLinear undoes the steps in reverse order.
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

// X0 comes from bytes 12 to 15 and X3 from bytes 0 to 3.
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

Words applySBox(int s, const Words &x) { return slices(slicedBoxes().forward[s], x); }
Words applyInverseSBox(int s, const Words &x) { return slices(slicedBoxes().inverse[s], x); }

void Core::ScheduleKey(const std::array<std::uint32_t, 8> &key) {
    std::array<std::uint32_t, 140> w{};
    for (int i = 0; i < 8; ++i)
        w[i] = key[i];
    // Index j here stands for the description's j - 8, so this is its prekey recurrence with i =
    // j.
    for (int j = 0; j < 132; ++j)
        w[j + 8] = rotl(w[j] ^ w[j + 3] ^ w[j + 5] ^ w[j + 7] ^ Phi ^ std::uint32_t(j), 11);
    for (int r = 0; r <= 32; ++r) {
        const Words in = {w[8 + 4 * r], w[9 + 4 * r], w[10 + 4 * r], w[11 + 4 * r]};
        // Round key r goes through S-box (3 - r) mod 8, kept non-negative: r = 0 uses S3, r = 4
        // uses S7 and r = 32 uses S3.
        K[r] = applySBox(((3 - r) % 8 + 8) % 8, in);
    }
}

Words Core::EncryptBlock(Words x) const {
    for (int r = 0; r < 32; ++r) {
        mix(x, K[r]);
        x = applySBox(r % 8, x);
        // The last round replaces the linear transform with the final key K32.
        if (r < 31)
            linear(x);
    }
    mix(x, K[32]);
    return x;
}

Words Core::DecryptBlock(Words x) const {
    mix(x, K[32]);
    // Round 31 used S-box 7; each later step undoes one round by applying K[r], the inverse
    // transform and then the inverse S-box of round r - 1.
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
