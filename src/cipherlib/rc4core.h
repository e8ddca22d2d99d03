#pragma once
// RC4: the published key scheduling and keystream generation.

#include "platform/core/secret.h"

#include <QtGlobal>
#include <array>
#include <cstdint>
#include <utility>

namespace zp::rc4 {

using State = std::array<std::uint8_t, 256>;

// The permutation of the key scheduling for key bytes key[0 .. length - 1] (length >= 1),
// built in s.
inline void schedule(State &s, const uchar *key, qsizetype length) {
    for (int i = 0; i < 256; ++i)
        s[i] = std::uint8_t(i);
    std::uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = std::uint8_t(j + s[i] + key[i % length]);
        std::swap(s[i], s[j]);
    }
}

// Combines data[0 .. length - 1] with the keystream of state, from the stream's start;
// after each byte k, step(k) is called. The working copy of the state is wiped on the way out.
template <class Step>
void apply(const State &state, uchar *data, qsizetype length, Step &&step) {
    struct Working {
        State v;
        ~Working() { wipeMemory(v.data(), v.size()); }
    } working{state};
    State &v = working.v;
    std::uint8_t i = 0, j = 0;
    for (qsizetype k = 0; k < length; ++k) {
        i = std::uint8_t(i + 1);
        j = std::uint8_t(j + v[i]);
        std::swap(v[i], v[j]);
        data[k] ^= v[std::uint8_t(v[i] + v[j])];
        step(k);
    }
}

} // namespace zp::rc4
