/*
 * Builds the table of framed cipher kinds for table-driven tests. Each row holds a factory for the
 * framed class, a function that keys it from a text, a key text, and a reference encipherment that
 * runs the bare block core in CBC with that same text's bytes as key. The table is a
 * function-local static, built on the first call and returned by reference afterwards. The
 * reference path XORs each block with the previous cipher block (zero for the first), enciphers it
 * in place and leaves a trailing partial block as plain bytes.
 */
#include "familysupport.h"

#include <cstring>

namespace zp::test {

namespace {

// CBC with an all-zero starting vector over whole blocks only: for 20 bytes and 8-byte blocks,
// offsets 0 and 8 are enciphered and the last 4 bytes stay as they were. Core must offer BlockSize
// and a const encrypt working in place on one block.
template <class Core>
QByteArray cbc(const Core &core, const QByteArray &plain) {
    QByteArray out = plain;
    auto *d = reinterpret_cast<uchar *>(out.data());
    QByteArray previous(Core::BlockSize, '\0');
    for (qsizetype o = 0; o + Core::BlockSize <= out.size(); o += Core::BlockSize) {
        for (qsizetype i = 0; i < Core::BlockSize; ++i)
            d[o + i] ^= uchar(previous[i]);
        core.encrypt(d + o);
        // previous is copied from out after encrypt, so the next block chains on this cipher
        // block.
        previous = out.mid(o, Core::BlockSize);
    }
    return out;
}

const uchar *u(const QByteArray &b) { return reinterpret_cast<const uchar *>(b.constData()); }

// Wraps a kind-specific Key call as a function on the common base; the static_cast holds because
// each row pairs it with the factory of the same type.
template <class T>
std::function<void(FramedCipher &, const QString &)> keyer() {
    return [](FramedCipher &c, const QString &k) { static_cast<T &>(c).Key(k); };
}

} // namespace

const std::vector<FramedKind> &framedKinds() {
    static const std::vector<FramedKind> kinds = {
        {"DES", 8, [] { return std::make_unique<clsCrypDES>(); }, keyer<clsCrypDES>(), "8 bytes!",
         [](const QByteArray &p) {
             des::Core c;
             c.setKey(u(QByteArray("8 bytes!")));
             return cbc(c, p);
         }},
        {"GOST", 8, [] { return std::make_unique<clsCrypGost>(); }, keyer<clsCrypGost>(),
         "a key text of thirty-two bytes!!",
         [](const QByteArray &p) {
             gost::Core c;
             c.setKey(u(QByteArray("a key text of thirty-two bytes!!")));
             return cbc(c, p);
         }},
        {"TEA", 8, [] { return std::make_unique<clsCrypTEA>(); }, keyer<clsCrypTEA>(), "sixteen bytes!!!",
         [](const QByteArray &p) {
             tea::Core c;
             c.setKey(u(QByteArray("sixteen bytes!!!")));
             return cbc(c, p);
         }},
        {"Skipjack", 8, [] { return std::make_unique<clsCrypSkipjack>(); }, keyer<clsCrypSkipjack>(), "ten bytes!",
         [](const QByteArray &p) {
             skipjack::Core c;
             // This core is keyed through its cv array: the 10 key bytes repeat across its 128
             // entries, so cv[10] is key[0] and cv[127] is key[7].
             const QByteArray key("ten bytes!");
             for (int i = 0; i < 128; ++i)
                 c.cv[i] = uchar(key[i % 10]);
             return cbc(c, p);
         },
         true},
        {"Twofish", 16, [] { return std::make_unique<clsCrypTwofish>(); }, keyer<clsCrypTwofish>(), "sixteen bytes!!!",
         [](const QByteArray &p) {
             twofish::Core c;
             // This setKey also takes the key length, here the 16 bytes of the text.
             c.setKey(u(QByteArray("sixteen bytes!!!")), 16);
             return cbc(c, p);
         }},
    };
    return kinds;
}

} // namespace zp::test
