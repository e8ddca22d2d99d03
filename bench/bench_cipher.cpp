// Speed of the message-content cipher, side by side with OpenSSL's Blowfish in CBC mode
// (same block function and chaining, published tables) on the same sizes.
// Goal: our block throughput (EncryptByte/DecryptByte) at least 0.8 of OpenSSL's.

#include "cipher/clsCrypBlowfish.h"

#include <QByteArray>
#include <QString>
#include <benchmark/benchmark.h>

// OpenSSL 3 marks the low-level Blowfish calls deprecated; they are what is being compared.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/blowfish.h>

namespace {

// Key text for every member benchmark here; the OpenSSL rows use its Latin-1 bytes, 17 bytes for
// these 17 characters.
const QString benchKey = QStringLiteral("abcdefghijk123456");

// Repeats a fixed 48-character line until the text reaches length, then cuts the surplus. For
// 1024, 22 copies give 1056 characters, truncated to 1024.
QString sampleText(int length) {
    QString text;
    text.reserve(length);
    // Static, so the UTF-8 conversion runs once for all calls.
    static const QString line = QString::fromUtf8("5601234567890     000012,000 Maçãs vermelhas  \r\n");
    while (text.size() < length)
        text += line;
    text.truncate(length);
    return text;
}

// Must run after the timing loop, when iterations() is final. The library then reports bytes per
// second.
void setBytes(benchmark::State &state, qint64 perIteration) {
    state.SetBytesProcessed(state.iterations() * perIteration);
}

// ---- ours ----

void BM_EncryptString(benchmark::State &state) {
    // Built before the loop, so making the sample text is not timed.
    const QString text = sampleText(int(state.range(0)));
    zp::clsCrypBlowfish cipher;
    cipher.Key(benchKey);
    for (auto _ : state)
        benchmark::DoNotOptimize(cipher.EncryptString(text, benchKey, true));
    // Reports range(0) characters, not the encoded size of the text. The sample line holds
    // non-ASCII letters, so the two differ.
    setBytes(state, state.range(0));
}

void BM_DecryptString(benchmark::State &state) {
    zp::clsCrypBlowfish cipher;
    // Made once before timing, so every pass deciphers the same hex.
    const QString hex = cipher.EncryptString(sampleText(int(state.range(0))), benchKey, true);
    for (auto _ : state) {
        // A fresh copy each pass gives every call the same input, whatever DecryptString does to
        // its argument.
        QString text = hex;
        benchmark::DoNotOptimize(cipher.DecryptString(text, benchKey, true));
    }
    setBytes(state, state.range(0));
}

void BM_EncryptByte(benchmark::State &state) {
    const QByteArray data(int(state.range(0)), 'x');
    zp::clsCrypBlowfish cipher;
    cipher.Key(benchKey);
    QByteArray bytes;
    bytes.reserve(data.size() + 32);
    for (auto _ : state) {
        // Assignment shares data's buffer. detach() forces a private copy, so EncryptByte works in
        // place without touching data, and the copy is part of the timed pass.
        bytes = data;
        bytes.detach();
        cipher.EncryptByte(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    setBytes(state, state.range(0));
}

void BM_DecryptByte(benchmark::State &state) {
    zp::clsCrypBlowfish cipher;
    cipher.Key(benchKey);
    QByteArray frame(int(state.range(0)), 'x');
    // Enciphered once before timing, so the loop deciphers real ciphertext of the frame length
    // that EncryptByte produced.
    cipher.EncryptByte(frame);
    QByteArray bytes;
    for (auto _ : state) {
        bytes = frame;
        bytes.detach();
        cipher.DecryptByte(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    // Counts the plaintext size, not the longer frame, so the decrypt row matches the encrypt and
    // OpenSSL rows.
    setBytes(state, state.range(0));
}

void BM_KeySchedule(benchmark::State &state) {
    zp::clsCrypBlowfish cipher;
    const QString keys[2] = {benchKey, QStringLiteral("zyxwvutsrqp654321")};
    int i = 0;
    for (auto _ : state) {
        cipher.Key(keys[i]); // a different text each time, so every call runs the schedule
        // Toggles i between 0 and 1.
        i ^= 1;
    }
}

// ---- OpenSSL ----

void BM_OpenSSL_SetKey(benchmark::State &state) {
    const QByteArray key = benchKey.toLatin1();
    BF_KEY schedule;
    for (auto _ : state) {
        BF_set_key(&schedule, int(key.size()), reinterpret_cast<const unsigned char *>(key.constData()));
        benchmark::DoNotOptimize(&schedule);
    }
}

// Shared by both OpenSSL rows; direction is BF_ENCRYPT or BF_DECRYPT.
void openSslCbc(benchmark::State &state, int direction) {
    const QByteArray key = benchKey.toLatin1();
    BF_KEY schedule;
    BF_set_key(&schedule, int(key.size()), reinterpret_cast<const unsigned char *>(key.constData()));
    // The same frame length our members process for this much data.
    const qint64 frame = (state.range(0) + 12 + 7) / 8 * 8;
    // The input never changes, so each pass works on the same bytes. Decrypting bytes that are not
    // ciphertext costs the same.
    QByteArray in(int(frame), 'x'), out(int(frame), '\0');
    for (auto _ : state) {
        // BF_cbc_encrypt writes the last block back into iv. Resetting it each pass keeps every
        // pass starting from the same chaining value.
        unsigned char iv[8] = {};
        BF_cbc_encrypt(reinterpret_cast<const unsigned char *>(in.constData()),
                       reinterpret_cast<unsigned char *>(out.data()), long(frame), &schedule, iv, direction);
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, state.range(0));
}

void BM_OpenSSL_CbcEncrypt(benchmark::State &state) { openSslCbc(state, BF_ENCRYPT); }
void BM_OpenSSL_CbcDecrypt(benchmark::State &state) { openSslCbc(state, BF_DECRYPT); }

} // namespace

// Each member row is registered beside its OpenSSL counterpart, at 1 KiB and 64 KiB.
BENCHMARK(BM_EncryptByte)->Arg(1024)->Arg(64 * 1024);
BENCHMARK(BM_OpenSSL_CbcEncrypt)->Arg(1024)->Arg(64 * 1024);
BENCHMARK(BM_DecryptByte)->Arg(1024)->Arg(64 * 1024);
BENCHMARK(BM_OpenSSL_CbcDecrypt)->Arg(1024)->Arg(64 * 1024);
BENCHMARK(BM_EncryptString)->Arg(1024)->Arg(64 * 1024);
BENCHMARK(BM_DecryptString)->Arg(1024)->Arg(64 * 1024);
// Neither key-schedule row takes an argument, so they report only time per call.
BENCHMARK(BM_KeySchedule);
BENCHMARK(BM_OpenSSL_SetKey);

#pragma GCC diagnostic pop

BENCHMARK_MAIN();
