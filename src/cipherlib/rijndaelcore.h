#pragma once
// Rijndael (Daemen and Rijmen, the AES proposal) for any block and key of 4, 6 or 8 words.
// A word is four bytes, the first least significant; word j of a block is its column j.

#include <QtGlobal>
#include <array>
#include <cstdint>

namespace zp::rijndael {

struct Tables {
    std::array<std::uint8_t, 256> antilog, log, S, Si;
    std::array<std::uint32_t, 30> rc;
    std::array<std::uint32_t, 256> F, R; // forward and reverse round tables
};
// The tables, built once.
const Tables &BuildTables();

class Core {
public:
    // Nb, Nk: 4, 6 or 8 words; key: 4 * Nk bytes.
    void ScheduleKey(int Nb, int Nk, const uchar *key);
    void EncryptBlock(uchar *block) const;
    void DecryptBlock(uchar *block) const;

private:
    const Tables *m_t = &BuildTables();
    int m_Nb = 0, m_Nr = 0;
    std::array<std::array<int, 3>, 8> m_forward{}, m_reverse{};
    std::array<std::uint32_t, 120> m_ek{}, m_dk{};
};

} // namespace zp::rijndael
