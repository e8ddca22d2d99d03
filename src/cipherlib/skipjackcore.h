/*
 * Holds SKIPJACK as a Core over the 128-byte schedule cv and the table F, plus a wrapper for the
 * pair-exchanged block layout. encrypt runs 32 steps, Rule A or Rule B, each keyed through G;
 * decrypt runs the inverse rules from step 32 down and undoes G with Ginv.
 */
#pragma once
// SKIPJACK (NIST, the SKIPJACK and KEA algorithm document, 1998) over a 128-byte key
// schedule: step k uses schedule bytes 4k to 4k + 3 (for a 10-byte key repeated, exactly the
// published cv[(4k + i) mod 10]). Words w1 to w4 from bytes 0-1 ... 6-7, big-endian.

#include <QtGlobal>
#include <array>
#include <cstdint>
#include <utility>

namespace zp::skipjack {

extern const std::array<std::uint8_t, 256> F;

struct Core {
    static constexpr qsizetype BlockSize = 8;

    std::array<std::uint8_t, 128> cv{};
    const std::array<std::uint8_t, 256> *f = &F;

    // G is a four-round Feistel on the word's two bytes, each round keyed by one cv byte of step
    // k; g5 and g6 are its result.
    std::uint16_t G(int k, std::uint16_t w) const {
        const auto &t = *f;
        const std::uint8_t g1 = std::uint8_t(w >> 8), g2 = std::uint8_t(w);
        const std::uint8_t g3 = t[g2 ^ cv[4 * k]] ^ g1;
        const std::uint8_t g4 = t[g3 ^ cv[4 * k + 1]] ^ g2;
        const std::uint8_t g5 = t[g4 ^ cv[4 * k + 2]] ^ g3;
        const std::uint8_t g6 = t[g5 ^ cv[4 * k + 3]] ^ g4;
        return std::uint16_t(g5 << 8 | g6);
    }
    // Runs G's rounds backwards from g5 and g6, taking the cv bytes in reverse, to recover g1 and
    // g2.
    std::uint16_t Ginv(int k, std::uint16_t w) const {
        const auto &t = *f;
        const std::uint8_t g5 = std::uint8_t(w >> 8), g6 = std::uint8_t(w);
        const std::uint8_t g4 = t[g5 ^ cv[4 * k + 3]] ^ g6;
        const std::uint8_t g3 = t[g4 ^ cv[4 * k + 2]] ^ g5;
        const std::uint8_t g2 = t[g3 ^ cv[4 * k + 1]] ^ g4;
        const std::uint8_t g1 = t[g2 ^ cv[4 * k]] ^ g3;
        return std::uint16_t(g1 << 8 | g2);
    }

    void encrypt(uchar *b) const {
        std::uint16_t w1 = std::uint16_t(b[0] << 8 | b[1]), w2 = std::uint16_t(b[2] << 8 | b[3]),
                      w3 = std::uint16_t(b[4] << 8 | b[5]), w4 = std::uint16_t(b[6] << 8 | b[7]);
        for (int counter = 1; counter <= 32; ++counter) {
            const int k = counter - 1;
            // k / 8 is even for k from 0 to 7 and from 16 to 23, which are steps 1 to 8 and 17 to
            // 24.
            const bool ruleA = (k / 8) % 2 == 0;
            const std::uint16_t g = G(k, w1);
            if (ruleA) {
                const std::uint16_t n1 = std::uint16_t(g ^ w4 ^ counter);
                w4 = w3;
                w3 = w2;
                w2 = g;
                w1 = n1;
            } else {
                const std::uint16_t n3 = std::uint16_t(w1 ^ w2 ^ counter);
                w1 = w4;
                w4 = w3;
                w3 = n3;
                w2 = g;
            }
        }
        store(b, w1, w2, w3, w4);
    }

    void decrypt(uchar *b) const {
        std::uint16_t w1 = std::uint16_t(b[0] << 8 | b[1]), w2 = std::uint16_t(b[2] << 8 | b[3]),
                      w3 = std::uint16_t(b[4] << 8 | b[5]), w4 = std::uint16_t(b[6] << 8 | b[7]);
        for (int counter = 32; counter >= 1; --counter) {
            const int k = counter - 1;
            const bool ruleA = (k / 8) % 2 == 0;
            // In both inverse rules, w2 holds G of the earlier w1, so Ginv recovers that word.
            const std::uint16_t p1 = Ginv(k, w2);
            if (ruleA) {
                // Rule A set w1 to G(old w1) ^ old w4 ^ counter and w2 to G(old w1), so old w4 is
                // w1 ^ w2 ^ counter.
                const std::uint16_t p4 = std::uint16_t(w1 ^ w2 ^ counter);
                w1 = p1;
                w2 = w3;
                w3 = w4;
                w4 = p4;
            } else {
                // Rule B set w3 to old w1 ^ old w2 ^ counter, so old w2 is w3 ^ p1 ^ counter.
                const std::uint16_t p2 = std::uint16_t(p1 ^ w3 ^ counter);
                const std::uint16_t p4 = w1;
                w1 = p1;
                w2 = p2;
                w3 = w4;
                w4 = p4;
            }
        }
        store(b, w1, w2, w3, w4);
    }

private:
    static void store(uchar *b, std::uint16_t w1, std::uint16_t w2, std::uint16_t w3, std::uint16_t w4) {
        b[0] = uchar(w1 >> 8), b[1] = uchar(w1), b[2] = uchar(w2 >> 8), b[3] = uchar(w2);
        b[4] = uchar(w3 >> 8), b[5] = uchar(w3), b[6] = uchar(w4 >> 8), b[7] = uchar(w4);
    }
};

// The core on blocks whose byte pairs are exchanged (the frame's pair exchange).
struct PairExchangedCore {
    static constexpr qsizetype BlockSize = 8;
    // Holds the core by reference, so the core must outlive this wrapper.
    const Core &core;
    static void exchange(uchar *b) {
        for (int i = 0; i < 8; i += 2)
            std::swap(b[i], b[i + 1]);
    }
    // Swaps bytes 0 and 1, 2 and 3, and so on; the second exchange restores the layout.
    void encrypt(uchar *b) const { exchange(b), core.encrypt(b), exchange(b); }
    void decrypt(uchar *b) const { exchange(b), core.decrypt(b), exchange(b); }
};

} // namespace zp::skipjack
