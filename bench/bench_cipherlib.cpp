// Speed of the cipher library's classes on 64 KiB: byte members (string members for Rijndael
// and Serpent, whose classes have no byte members; Serpent's yield off) and key schedules,
// with OpenSSL's DES-ECB, DES-CBC and RC4 in the same run, each first checked to give our bytes.
// Goal: DES (CBC) and RC4 at least 0.5 of OpenSSL.

#include "cipherlib/clsCrypDES.h"
#include "cipherlib/clsCrypGost.h"
#include "cipherlib/clsCrypRC4.h"
#include "cipherlib/clsCrypRijndael.h"
#include "cipherlib/clsCrypSerpent.h"
#include "cipherlib/clsCrypSkipjack.h"
#include "cipherlib/clsCrypTEA.h"
#include "cipherlib/clsCrypTwofish.h"
#include "cipherlib/descore.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// OpenSSL 3 marks the low-level DES and RC4 calls deprecated; they are what is being compared.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/des.h>
#include <openssl/rc4.h>

namespace {

// Text key for the member classes. checkSameBytes requires the class fed this text to match
// OpenSSL fed keyBytes, so the two must stay the same eight characters.
const QString benchKey = QStringLiteral("8bytekey");
const QByteArray keyBytes = QByteArrayLiteral("8bytekey");

// Reads range(0), so only benchmarks registered with an Arg call it. The key-schedule rows have
// none.
void setBytes(benchmark::State &state) { state.SetBytesProcessed(state.iterations() * state.range(0)); }

// Works for any class with Key(QString) and an in-place EncryptByte(QByteArray&).
template <class Cipher>
void encryptByte(benchmark::State &state) {
    Cipher cipher;
    cipher.Key(benchKey);
    const QByteArray data(int(state.range(0)), 'x');
    QByteArray bytes;
    for (auto _ : state) {
        bytes = data;
        // Breaks the sharing with data, so each pass enciphers a private copy and data stays
        // plaintext.
        bytes.detach();
        cipher.EncryptByte(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    setBytes(state);
}

template <class Cipher>
void decryptByte(benchmark::State &state) {
    Cipher cipher;
    cipher.Key(benchKey);
    QByteArray frame(int(state.range(0)), 'x');
    // Enciphered once before timing, so the loop deciphers real ciphertext of the frame length
    // EncryptByte gave.
    cipher.EncryptByte(frame);
    QByteArray bytes;
    for (auto _ : state) {
        bytes = frame;
        bytes.detach();
        cipher.DecryptByte(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    setBytes(state);
}

template <class Cipher>
void keySchedule(benchmark::State &state) {
    Cipher cipher;
    // Alternating two different texts makes every Key call run the full schedule.
    const QString keys[2] = {QStringLiteral("abcdefghijk123456"), QStringLiteral("zyxwvutsrqp654321")};
    int i = 0;
    for (auto _ : state) {
        cipher.Key(keys[i]); // a different text each time, so every call runs the schedule
        i ^= 1;
    }
}

// encipher picks the direction. The hex is prepared outside the timing even for enciphering runs,
// where it goes unused.
template <class Cipher>
void stringMembers(benchmark::State &state, bool encipher) {
    Cipher cipher;
    // if constexpr compiles the call only for Serpent, the one class here given setYieldHook. The
    // empty hook is set before any string member runs.
    if constexpr (std::is_same_v<Cipher, zp::clsCrypSerpent>)
        cipher.setYieldHook({});
    const QString text(int(state.range(0)), 'x');
    QString hex = cipher.EncryptString(text, benchKey, true);
    for (auto _ : state) {
        if (encipher) {
            benchmark::DoNotOptimize(cipher.EncryptString(text, benchKey, true));
        } else {
            // A fresh copy per pass gives DecryptString the same input each time, whatever it does
            // to its argument.
            QString copy = hex;
            benchmark::DoNotOptimize(cipher.DecryptString(copy, benchKey, true));
        }
    }
    setBytes(state);
}

// ---- ours ----

void BM_DES_EncryptByte_CBC(benchmark::State &s) { encryptByte<zp::clsCrypDES>(s); }
void BM_DES_DecryptByte_CBC(benchmark::State &s) { decryptByte<zp::clsCrypDES>(s); }
// Times the DES block function alone, in place, with no framing or chaining. Each pass enciphers
// the previous pass's output, which costs the same as fresh data.
void BM_DES_Core_ECB(benchmark::State &state) {
    zp::des::Core core;
    // The core takes the eight raw key bytes directly, not the text key.
    core.setKey(reinterpret_cast<const uchar *>(keyBytes.constData()));
    QByteArray data(int(state.range(0)), 'x');
    auto *d = reinterpret_cast<uchar *>(data.data());
    for (auto _ : state) {
        // Steps one 8-byte block at a time. 65536 is a whole number of blocks (8192), so every
        // block is complete.
        for (qsizetype o = 0; o < data.size(); o += 8)
            core.encrypt(d + o);
        benchmark::DoNotOptimize(d);
    }
    setBytes(state);
}
void BM_GOST_EncryptByte(benchmark::State &s) { encryptByte<zp::clsCrypGost>(s); }
void BM_GOST_DecryptByte(benchmark::State &s) { decryptByte<zp::clsCrypGost>(s); }
void BM_RC4_EncryptByte(benchmark::State &s) { encryptByte<zp::clsCrypRC4>(s); }
void BM_TEA_EncryptByte(benchmark::State &s) { encryptByte<zp::clsCrypTEA>(s); }
void BM_TEA_DecryptByte(benchmark::State &s) { decryptByte<zp::clsCrypTEA>(s); }
void BM_Skipjack_EncryptByte(benchmark::State &s) { encryptByte<zp::clsCrypSkipjack>(s); }
void BM_Skipjack_DecryptByte(benchmark::State &s) { decryptByte<zp::clsCrypSkipjack>(s); }
void BM_Twofish_EncryptByte(benchmark::State &s) { encryptByte<zp::clsCrypTwofish>(s); }
void BM_Twofish_DecryptByte(benchmark::State &s) { decryptByte<zp::clsCrypTwofish>(s); }
// Rijndael and Serpent are measured through their string members, which also carry the hex text.
void BM_Rijndael_EncryptString(benchmark::State &s) { stringMembers<zp::clsCrypRijndael>(s, true); }
void BM_Rijndael_DecryptString(benchmark::State &s) { stringMembers<zp::clsCrypRijndael>(s, false); }
void BM_Serpent_EncryptString(benchmark::State &s) { stringMembers<zp::clsCrypSerpent>(s, true); }
void BM_Serpent_DecryptString(benchmark::State &s) { stringMembers<zp::clsCrypSerpent>(s, false); }

void BM_DES_KeySchedule(benchmark::State &s) { keySchedule<zp::clsCrypDES>(s); }
void BM_GOST_KeySchedule(benchmark::State &s) { keySchedule<zp::clsCrypGost>(s); }
void BM_RC4_KeySchedule(benchmark::State &s) { keySchedule<zp::clsCrypRC4>(s); }
void BM_TEA_KeySchedule(benchmark::State &s) { keySchedule<zp::clsCrypTEA>(s); }
void BM_Skipjack_KeySchedule(benchmark::State &s) { keySchedule<zp::clsCrypSkipjack>(s); }
void BM_Twofish_KeySchedule(benchmark::State &s) { keySchedule<zp::clsCrypTwofish>(s); }

// ---- OpenSSL ----

DES_key_schedule openSslDesKey() {
    DES_cblock key;
    std::memcpy(key, keyBytes.constData(), 8);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&key, &schedule);
    return schedule;
}

void BM_OpenSSL_DES_ECB(benchmark::State &state) {
    DES_key_schedule schedule = openSslDesKey();
    QByteArray data(int(state.range(0)), 'x');
    auto *d = reinterpret_cast<DES_cblock *>(data.data());
    for (auto _ : state) {
        // Counts blocks, not bytes, and enciphers each in place like BM_DES_Core_ECB.
        for (qsizetype o = 0; o < data.size() / 8; ++o)
            DES_ecb_encrypt(d + o, d + o, &schedule, DES_ENCRYPT);
        benchmark::DoNotOptimize(d);
    }
    setBytes(state);
}

void openSslDesCbc(benchmark::State &state, int direction) {
    DES_key_schedule schedule = openSslDesKey();
    // For 65536 bytes this gives (65536+19)/8*8 = 65552.
    const qint64 frame = (state.range(0) + 12 + 7) / 8 * 8; // the frame our members process
    QByteArray in(int(frame), 'x'), out(int(frame), '\0');
    for (auto _ : state) {
        // DES_ncbc_encrypt writes the last block back into iv, so it is zeroed each pass.
        DES_cblock iv = {};
        DES_ncbc_encrypt(reinterpret_cast<const uchar *>(in.constData()), reinterpret_cast<uchar *>(out.data()),
                         long(frame), &schedule, &iv, direction);
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state);
}
void BM_OpenSSL_DES_CBC_Encrypt(benchmark::State &s) { openSslDesCbc(s, DES_ENCRYPT); }
void BM_OpenSSL_DES_CBC_Decrypt(benchmark::State &s) { openSslDesCbc(s, DES_DECRYPT); }

void BM_OpenSSL_RC4(benchmark::State &state) {
    RC4_KEY key;
    QByteArray data(int(state.range(0)), 'x');
    for (auto _ : state) {
        // Setting the key inside the loop restarts the keystream each pass, and puts the key
        // set-up in the timed work.
        RC4_set_key(&key, int(keyBytes.size()), reinterpret_cast<const uchar *>(keyBytes.constData()));
        RC4(&key, size_t(data.size()), reinterpret_cast<const uchar *>(data.constData()),
            reinterpret_cast<uchar *>(data.data()));
        benchmark::DoNotOptimize(data.data());
    }
    setBytes(state);
}

// Before timing: OpenSSL's DES (ECB and CBC over a whole frame) and RC4 give our bytes.
void checkSameBytes() {
    // Prints which check failed and exits with status 1, so no timing runs on mismatching output.
    const auto fail = [](const char *what) {
        std::fprintf(stderr, "%s: OpenSSL and ours differ\n", what);
        std::exit(1);
    };
    zp::clsCrypDES des;
    des.Key(benchKey);
    // Fixes the frame's two head words, so the expected frame below can be built by hand.
    des.setFixedHead(std::array<std::uint32_t, 2>{0x01020304u, 0x05060708u});
    QByteArray frame("a text to frame, 29 bytes....");
    const QByteArray plain = frame;
    des.EncryptByte(frame);
    // Sized like our frame. With the formula in openSslDesCbc, 29 bytes give (29+12+7)/8*8 = 48,
    // so bytes 41 to 47 stay zero.
    QByteArray plainFrame(frame.size(), '\0');
    qToLittleEndian(std::uint32_t(0x01020304u), plainFrame.data());
    qToLittleEndian(std::uint32_t(0x05060708u), plainFrame.data() + 4);
    // Bytes 8 to 11 hold the text length, 29 here, little-endian like the two head words before
    // it.
    qToLittleEndian(std::uint32_t(plain.size()), plainFrame.data() + 8);
    std::memcpy(plainFrame.data() + 12, plain.constData(), size_t(plain.size()));
    DES_key_schedule schedule = openSslDesKey();
    QByteArray theirs(plainFrame.size(), '\0');
    // A zero IV. Ours must match from the very first block.
    DES_cblock iv = {};
    DES_ncbc_encrypt(reinterpret_cast<const uchar *>(plainFrame.constData()), reinterpret_cast<uchar *>(theirs.data()),
                     long(plainFrame.size()), &schedule, &iv, DES_ENCRYPT);
    if (theirs != frame)
        fail("DES-CBC");
    DES_cblock block;
    std::memcpy(block, plainFrame.constData(), 8);
    // With a zero IV, the first CBC block is the plain ECB encryption of the first block. That is
    // why it is compared with the first 8 bytes of our frame.
    DES_ecb_encrypt(&block, &block, &schedule, DES_ENCRYPT);
    if (std::memcmp(block, frame.constData(), 8) != 0)
        fail("DES-ECB");

    zp::clsCrypRC4 rc4;
    QByteArray ours(1000, 'r');
    // This call passes the key text directly, with no Key call before it.
    rc4.EncryptByte(ours, benchKey);
    RC4_KEY key;
    // OpenSSL gets the raw bytes of keyBytes. A match shows our class uses the text's eight bytes
    // as its RC4 key.
    RC4_set_key(&key, int(keyBytes.size()), reinterpret_cast<const uchar *>(keyBytes.constData()));
    QByteArray stream(1000, 'r');
    RC4(&key, size_t(stream.size()), reinterpret_cast<const uchar *>(stream.constData()),
        reinterpret_cast<uchar *>(stream.data()));
    if (stream != ours)
        fail("RC4");
}

} // namespace

// 64 KiB for every data benchmark here.
constexpr int Size = 64 * 1024;
BENCHMARK(BM_DES_EncryptByte_CBC)->Arg(Size);
BENCHMARK(BM_OpenSSL_DES_CBC_Encrypt)->Arg(Size);
BENCHMARK(BM_DES_DecryptByte_CBC)->Arg(Size);
BENCHMARK(BM_OpenSSL_DES_CBC_Decrypt)->Arg(Size);
BENCHMARK(BM_DES_Core_ECB)->Arg(Size);
BENCHMARK(BM_OpenSSL_DES_ECB)->Arg(Size);
BENCHMARK(BM_RC4_EncryptByte)->Arg(Size);
BENCHMARK(BM_OpenSSL_RC4)->Arg(Size);
BENCHMARK(BM_GOST_EncryptByte)->Arg(Size);
BENCHMARK(BM_GOST_DecryptByte)->Arg(Size);
BENCHMARK(BM_TEA_EncryptByte)->Arg(Size);
BENCHMARK(BM_TEA_DecryptByte)->Arg(Size);
BENCHMARK(BM_Skipjack_EncryptByte)->Arg(Size);
BENCHMARK(BM_Skipjack_DecryptByte)->Arg(Size);
BENCHMARK(BM_Twofish_EncryptByte)->Arg(Size);
BENCHMARK(BM_Twofish_DecryptByte)->Arg(Size);
BENCHMARK(BM_Rijndael_EncryptString)->Arg(Size);
BENCHMARK(BM_Rijndael_DecryptString)->Arg(Size);
BENCHMARK(BM_Serpent_EncryptString)->Arg(Size);
BENCHMARK(BM_Serpent_DecryptString)->Arg(Size);
// Key-schedule rows take no Arg, so they report time per Key call only.
BENCHMARK(BM_DES_KeySchedule);
BENCHMARK(BM_GOST_KeySchedule);
BENCHMARK(BM_RC4_KeySchedule);
BENCHMARK(BM_TEA_KeySchedule);
BENCHMARK(BM_Skipjack_KeySchedule);
BENCHMARK(BM_Twofish_KeySchedule);

#pragma GCC diagnostic pop

int main(int argc, char **argv) {
    // Runs before Initialize, so a mismatch exits before any benchmark is set up or timed.
    checkSameBytes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
