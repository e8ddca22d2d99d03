/*
 * Builds the Rijndael field and round tables once and runs the cipher with them. ScheduleKey must
 * come first, because it fixes the block width, the round count, the ShiftRows column offsets and
 * both key schedules that EncryptBlock and DecryptBlock read. Each round costs four lookups per
 * column, since F and R already join the S-box with MixColumns or its inverse.
 */
#include "cipherlib/rijndaelcore.h"

#include <QtEndian>
#include <algorithm>

namespace zp::rijndael {

namespace {

// Multiplies by x in the Rijndael field, reducing by the field polynomial when the top bit carries
// out.
std::uint8_t xtime(std::uint8_t a) { return std::uint8_t((a << 1) ^ ((a & 0x80) ? 0x1B : 0)); }
std::uint8_t rotl8(std::uint8_t a, int n) { return std::uint8_t((a << n) | (a >> (8 - n))); }
std::uint32_t rotl32(std::uint32_t x, int n) { return n == 0 ? x : (x << n) | (x >> (32 - n)); }
std::uint32_t pack(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    return std::uint32_t(b0) | std::uint32_t(b1) << 8 | std::uint32_t(b2) << 16 | std::uint32_t(b3) << 24;
}
std::uint8_t byteOf(std::uint32_t w, int i) { return std::uint8_t(w >> (8 * i)); }

Tables build() {
    Tables t{};
    // antilog[i] is 3 to the power i and log is its inverse; log[0] stays unused, because mul
    // returns 0 for any zero factor.
    t.antilog[0] = 1;
    for (int i = 1; i < 256; ++i)
        t.antilog[i] = std::uint8_t(t.antilog[i - 1] ^ xtime(t.antilog[i - 1])); // times 3
    t.log[0] = 0;
    for (int i = 1; i < 256; ++i)
        t.log[t.antilog[i]] = std::uint8_t(i);
    const auto mul = [&](std::uint8_t a, std::uint8_t b) -> std::uint8_t {
        return (a && b) ? t.antilog[(t.log[a] + t.log[b]) % 255] : 0;
    };
    // Zero has no inverse, so its S-box entry is the affine constant alone; for x >= 1, y =
    // antilog[255 - log x] is the inverse of x.
    t.S[0] = 0x63;
    for (int x = 1; x < 256; ++x) {
        const std::uint8_t y = t.antilog[255 - t.log[x]];
        t.S[x] = std::uint8_t(y ^ rotl8(y, 1) ^ rotl8(y, 2) ^ rotl8(y, 3) ^ rotl8(y, 4) ^ 0x63);
    }
    for (int x = 0; x < 256; ++x)
        t.Si[t.S[x]] = std::uint8_t(x);
    std::uint8_t r = 1;
    for (auto &c : t.rc) {
        c = r;
        r = xtime(r);
    }
    // F[i] is the MixColumns column 2y, y, y, 3y of y = S[i], and R[i] is the InvMixColumns column
    // 14z, 9z, 13z, 11z of z = Si[i], first byte lowest.
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t y = t.S[i];
        t.F[i] = pack(xtime(y), y, y, std::uint8_t(y ^ xtime(y)));
        const std::uint8_t z = t.Si[i];
        t.R[i] = pack(mul(0x0E, z), mul(0x09, z), mul(0x0D, z), mul(0x0B, z));
    }
    return t;
}

} // namespace

const Tables &BuildTables() {
    static const Tables tables = build();
    return tables;
}

void Core::ScheduleKey(int Nb, int Nk, const uchar *key) {
    const Tables &t = *m_t;
    m_Nb = Nb;
    // For Nb = 4 and Nk = 4 this gives Nr = 10 and N = 44 schedule words; for Nk = 8 it gives Nr =
    // 14 and N = 60.
    m_Nr = std::max(Nb, Nk) + 6;
    // m_forward[j] lists the columns whose rows 1 to 3 land in column j after ShiftRows; for Nb =
    // 4, column 0 takes {1, 2, 3}.
    const int C1 = 1, C2 = Nb < 8 ? 2 : 3, C3 = Nb < 8 ? 3 : 4;
    for (int j = 0; j < Nb; ++j) {
        m_forward[j] = {(j + C1) % Nb, (j + C2) % Nb, (j + C3) % Nb};
        m_reverse[j] = {(j - C1 + Nb) % Nb, (j - C2 + Nb) % Nb, (j - C3 + Nb) % Nb};
    }
    const int N = Nb * (m_Nr + 1);
    const auto subWord = [&](std::uint32_t w) {
        return pack(t.S[byteOf(w, 0)], t.S[byteOf(w, 1)], t.S[byteOf(w, 2)], t.S[byteOf(w, 3)]);
    };
    for (int i = 0; i < Nk; ++i)
        m_ek[i] = qFromLittleEndian<std::uint32_t>(key + 4 * i);
    for (int j = Nk, k = 0; j < N; j += Nk, ++k) {
        // RotWord: b0 b1 b2 b3 become b1 b2 b3 b0.
        const std::uint32_t prev = m_ek[j - 1];
        // The round constant lands in byte 0, the word's first key byte.
        m_ek[j] = m_ek[j - Nk] ^ subWord((prev >> 8) | (prev << 24)) ^ t.rc[k];
        // j + i < N stops the last group short when N is not a multiple of Nk.
        for (int i = 1; i < Nk && j + i < N; ++i) {
            // Keys of more than six words take an extra SubWord on the fifth word of each group.
            if (Nk > 6 && i == 4)
                m_ek[j + i] = m_ek[j + i - Nk] ^ subWord(m_ek[j + i - 1]);
            else
                m_ek[j + i] = m_ek[j + i - Nk] ^ m_ek[j + i - 1];
        }
    }
    // The equivalent inverse cipher's keys: rounds mirrored, middle rounds through InvMixColumn.
    const auto mul = [&](std::uint8_t a, std::uint8_t b) -> std::uint8_t {
        return (a && b) ? t.antilog[(t.log[a] + t.log[b]) % 255] : 0;
    };
    const auto invMix = [&](std::uint32_t w) {
        const std::uint8_t a0 = byteOf(w, 0), a1 = byteOf(w, 1), a2 = byteOf(w, 2), a3 = byteOf(w, 3);
        return pack(mul(0x0E, a0) ^ mul(0x0B, a1) ^ mul(0x0D, a2) ^ mul(0x09, a3),
                    mul(0x09, a0) ^ mul(0x0E, a1) ^ mul(0x0B, a2) ^ mul(0x0D, a3),
                    mul(0x0D, a0) ^ mul(0x09, a1) ^ mul(0x0E, a2) ^ mul(0x0B, a3),
                    mul(0x0B, a0) ^ mul(0x0D, a1) ^ mul(0x09, a2) ^ mul(0x0E, a3));
    };
    for (int r = 0; r <= m_Nr; ++r) {
        for (int j = 0; j < Nb; ++j) {
            const std::uint32_t w = m_ek[(m_Nr - r) * Nb + j];
            m_dk[r * Nb + j] = (r == 0 || r == m_Nr) ? w : invMix(w);
        }
    }
}

void Core::EncryptBlock(uchar *block) const {
    const Tables &t = *m_t;
    std::uint32_t x[8], y[8];
    for (int j = 0; j < m_Nb; ++j)
        x[j] = qFromLittleEndian<std::uint32_t>(block + 4 * j) ^ m_ek[j];
    int k = m_Nb;
    // Nr - 1 full rounds; k walks m_ek in step with them, one word per column.
    for (int r = 1; r < m_Nr; ++r) {
        for (int j = 0; j < m_Nb; ++j, ++k) {
            const auto &f = m_forward[j];
            y[j] = m_ek[k] ^ t.F[byteOf(x[j], 0)] ^ rotl32(t.F[byteOf(x[f[0]], 1)], 8) ^
                   rotl32(t.F[byteOf(x[f[1]], 2)], 16) ^ rotl32(t.F[byteOf(x[f[2]], 3)], 24);
        }
        std::copy(y, y + m_Nb, x);
    }
    // The last round has no MixColumns, so it takes plain S-box bytes.
    for (int j = 0; j < m_Nb; ++j, ++k) {
        const auto &f = m_forward[j];
        y[j] = m_ek[k] ^
               pack(t.S[byteOf(x[j], 0)], t.S[byteOf(x[f[0]], 1)], t.S[byteOf(x[f[1]], 2)], t.S[byteOf(x[f[2]], 3)]);
    }
    for (int j = 0; j < m_Nb; ++j)
        qToLittleEndian(y[j], block + 4 * j);
}

void Core::DecryptBlock(uchar *block) const {
    const Tables &t = *m_t;
    std::uint32_t x[8], y[8];
    for (int j = 0; j < m_Nb; ++j)
        x[j] = qFromLittleEndian<std::uint32_t>(block + 4 * j) ^ m_dk[j];
    int k = m_Nb;
    for (int r = 1; r < m_Nr; ++r) {
        for (int j = 0; j < m_Nb; ++j, ++k) {
            // The same steps as the equivalent inverse cipher, using m_dk, R, Si and the reverse
            // shifts.
            const auto &f = m_reverse[j];
            y[j] = m_dk[k] ^ t.R[byteOf(x[j], 0)] ^ rotl32(t.R[byteOf(x[f[0]], 1)], 8) ^
                   rotl32(t.R[byteOf(x[f[1]], 2)], 16) ^ rotl32(t.R[byteOf(x[f[2]], 3)], 24);
        }
        std::copy(y, y + m_Nb, x);
    }
    for (int j = 0; j < m_Nb; ++j, ++k) {
        const auto &f = m_reverse[j];
        y[j] = m_dk[k] ^ pack(t.Si[byteOf(x[j], 0)], t.Si[byteOf(x[f[0]], 1)], t.Si[byteOf(x[f[1]], 2)],
                              t.Si[byteOf(x[f[2]], 3)]);
    }
    for (int j = 0; j < m_Nb; ++j)
        qToLittleEndian(y[j], block + 4 * j);
}

} // namespace zp::rijndael
