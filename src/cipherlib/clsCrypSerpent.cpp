/*
 * Enciphers and deciphers strings with Serpent under a 256-bit key, one 16-byte block at a time.
 * Each call builds its own key schedule in a local holder, which is wiped when the call returns.
 * After every block, afterBlock reports progress and runs the yield hook. Enciphering zero-fills
 * the text's bytes to whole blocks. Deciphering accepts any byte count, handles a short last block
 * separately, and sets m_lastFrameOk only when the count is a multiple of 16.
 */
#include "cipherlib/clsCrypSerpent.h"

#include "cipher/keyholder.h"
#include "cipherlib/keybytes.h"
#include "cipherlib/serpentcore.h"
#include "platform/ansi.h"
#include "platform/core/events.h"

#include <cmath>
#include <cstring>

namespace zp {

namespace {

constexpr qsizetype Block = 16;

// The key schedule for one call, wiped when the call ends.
using CallKey = cipher::KeyHolder<serpent::Core>;

void keyedCore(serpent::Core &core, const QString &key) {
    QByteArray bytes = cipher::filledKeyBytes(key, 32);
    const WipeOnExit wipeBytes(bytes);
    auto words = serpent::keyWords(reinterpret_cast<const uchar *>(bytes.constData()));
    core.ScheduleKey(words);
    // The key words are a local copy outside the holder, so they are wiped here separately.
    wipeMemory(words.data(), sizeof words);
}

int percent(qsizetype pos, qsizetype total) {
    // Rounds to the nearest percent: a block starting at 48 of 64 gives 75.
    return static_cast<int>(std::nearbyint(static_cast<double>(pos) / static_cast<double>(total) * 100.0));
}

} // namespace

// The default hook runs pending events once after each block.
clsCrypSerpent::clsCrypSerpent(QObject *parent) : CipherBase(parent), m_yield([] { ui::letEventsRun(); }) {}

void clsCrypSerpent::afterBlock(int value) {
    emit Progress(value);
    if (m_yield)
        m_yield();
}

QString clsCrypSerpent::EncryptString(const QString &Text, const QString &key, bool OutputInHex) {
    const qsizetype l = Text.size();
    // Length is counted in characters: 20 characters give 32 bytes, and an empty text gives one
    // block of zeros.
    const qsizetype n = l == 0 ? Block : (l + Block - 1) / Block * Block;
    QByteArray plain = ansi::fromUnicode(Text);
    plain.append(n - plain.size(), '\0');
    QByteArray out(n, '\0');
    CallKey callKey;
    // A const view of the same schedule that keyedCore fills on the next line.
    const serpent::Core &core = callKey.schedule();
    keyedCore(callKey.schedule(), key);
    const auto *p = reinterpret_cast<const uchar *>(plain.constData());
    auto *c = reinterpret_cast<uchar *>(out.data());
    for (qsizetype pos = 0; pos < n; pos += Block) {
        serpent::blockFromWords(core.EncryptBlock(serpent::wordsFromBlock(p + pos)), c + pos);
        int v = percent(pos, n);
        // The last block always reports 100. A 32-byte text reports 0, then 100; a 48-byte text
        // reports 0, 33, then 100.
        if (pos == n - Block || v > 100)
            v = 100;
        afterBlock(v);
    }
    return OutputInHex ? ToHex(out) : ansi::toUnicode(out);
}

QString clsCrypSerpent::DecryptString(QString &Text, const QString &key, bool IsTextInHex) {
    m_lastFrameOk = false;
    QByteArray in;
    if (IsTextInHex) {
        in = FromHex(Text);
        Text = ansi::toUnicode(in);
    } else {
        in = ansi::fromUnicode(Text);
    }
    const qsizetype n = in.size();
    // Empty input gives an empty result, with m_lastFrameOk left false.
    if (n == 0)
        return QString();
    QByteArray out(n, '\0');
    CallKey callKey;
    const serpent::Core &core = callKey.schedule();
    keyedCore(callKey.schedule(), key);
    const auto *b = reinterpret_cast<const uchar *>(in.constData());
    auto *o = reinterpret_cast<uchar *>(out.data());
    for (qsizetype pos = 0; pos < n; pos += Block) {
        // With 20 bytes the blocks start at 0 and 16, and the second has only 4 bytes.
        const qsizetype have = std::min(Block, n - pos);
        uchar block[Block] = {};
        std::memcpy(block, b + pos, static_cast<size_t>(have));
        // A short last block takes its missing bytes from the previous cipher block, never
        // from past the end of the text.
        if (have < Block && pos >= Block)
            std::memcpy(block + have, b + pos - Block + have, static_cast<size_t>(Block - have));
        uchar plain[Block];
        serpent::blockFromWords(core.DecryptBlock(serpent::wordsFromBlock(block)), plain);
        // Only as many bytes as the input had are kept, so 20 bytes in give 20 bytes out.
        std::memcpy(o + pos, plain, static_cast<size_t>(have));
        // Here the last block reports its own start rather than 100: a 32-byte text reports 0,
        // then 50.
        afterBlock(std::min(percent(pos, n), 100));
    }
    // A count that is not a multiple of 16 still returns text, but it is marked as not a whole
    // frame.
    m_lastFrameOk = n % Block == 0;
    return ansi::toUnicode(out);
}

} // namespace zp
