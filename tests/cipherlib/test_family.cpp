// The framed classes side by side: frame sizes, every failure row, Progress, hex texts,
// key rules, fresh heads and the empty-text shortcut.

#include "familysupport.h"

#include "cipherlib/clsCrypRC4.h"
#include "cipherlib/clsCrypRijndael.h"
#include "platform/ansi.h"
#include "platform/error.h"

#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace zp;
using namespace zp::test;

namespace {

// Builds a plain frame. Bytes 0 to 7 hold two fixed little-endian words as the head, and bytes 8
// to 11 hold the size descriptor when the frame is at least 12 bytes long. From byte 12 on come
// letters: up to the end when dataBytes is negative, otherwise for dataBytes bytes with zeros
// after them.
QByteArray plainFrame(qsizetype length, std::uint32_t descriptor, qsizetype dataBytes = -1) {
    QByteArray p(length, '\0');
    qToLittleEndian(std::uint32_t(0x12345678u), p.data());
    qToLittleEndian(std::uint32_t(0x0BCDEF01u), p.data() + 4);
    if (length >= 12)
        qToLittleEndian(descriptor, p.data() + 8);
    for (qsizetype i = 12; i < (dataBytes < 0 ? length : 12 + dataBytes); ++i)
        p[i] = char('a' + i % 26);
    return p;
}

// Swaps each adjacent byte pair below upTo, and an odd last byte stays where it is. For example,
// "12345" becomes "21435".
QByteArray exchanged(QByteArray b, qsizetype upTo) {
    for (qsizetype i = 0; i + 1 < upTo; i += 2)
        std::swap(b[i], b[i + 1]);
    return b;
}

TEST(FramedFamily, FrameSizesAndRoundTrips) {
    for (const auto &kind : framedKinds()) {
        auto cipher = kind.make();
        kind.key(*cipher, kind.keyText);
        for (qsizetype l : {0, 4, 5, 20, 21}) {
            QByteArray bytes(l, 'x');
            cipher->EncryptByte(bytes);
            // The frame is 12 header bytes plus the data, rounded up to whole blocks. For l = 5
            // that is 17 bytes, which becomes 24 with 8-byte blocks and 32 with 16-byte blocks.
            // For l = 0 it is 12 bytes, which becomes 16 with 8-byte blocks.
            EXPECT_EQ(bytes.size(), (l + 12 + kind.block - 1) / kind.block * kind.block) << kind.name << " " << l;
            cipher->DecryptByte(bytes);
            EXPECT_TRUE(cipher->lastFrameOk()) << kind.name << " " << l;
            EXPECT_EQ(bytes, QByteArray(l, 'x')) << kind.name << " " << l;
        }
    }
}

// A key replaced by another and set again: the object deciphers what a fresh object with
// that key enciphered, and the key in force enciphers as a fresh object would (the old
// schedule wiped and the new one built whole, never a mix).
TEST(FramedFamily, AReplacedKeyWorksAsAFreshOne) {
    const QString other = QStringLiteral("Outra chave, bem mais longa: 0123456789");
    for (const auto &kind : framedKinds()) {
        auto fresh = kind.make();
        kind.key(*fresh, kind.keyText);
        QByteArray frame("mensagem de teste");
        fresh->EncryptByte(frame);

        auto reused = kind.make();
        kind.key(*reused, kind.keyText);
        kind.key(*reused, other);
        QByteArray withOther("mensagem de teste");
        reused->EncryptByte(withOther);
        // Going back to the first key must rebuild its schedule completely, so the frame from the
        // fresh object deciphers.
        kind.key(*reused, kind.keyText);
        QByteArray copy = frame;
        reused->DecryptByte(copy);
        EXPECT_TRUE(reused->lastFrameOk()) << kind.name;
        EXPECT_EQ(copy, QByteArray("mensagem de teste")) << kind.name;

        auto keyedWithOther = kind.make();
        kind.key(*keyedWithOther, other);
        // The text enciphered under the replacing key must match what an object keyed only with
        // that key expects.
        keyedWithOther->DecryptByte(withOther);
        EXPECT_EQ(withOther, QByteArray("mensagem de teste")) << kind.name;
    }
    // RC4 is checked separately. After three key changes, the same key must give the same stream
    // as a single keying.
    clsCrypRC4 fresh, reused;
    fresh.Key(QStringLiteral("chave"));
    reused.Key(QStringLiteral("chave"));
    reused.Key(other);
    reused.Key(QStringLiteral("chave"));
    QByteArray a("abcdef"), b("abcdef");
    fresh.EncryptByte(a);
    reused.EncryptByte(b);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, QByteArray("abcdef"));
}

TEST(FramedFamily, EachFailureRowLeavesTheArrayAsDescribed) {
    for (const auto &kind : framedKinds()) {
        const qsizetype b = kind.block;
        struct Case {
            const char *why;
            QByteArray plain; // the frame before enciphering
            QByteArray tail;  // bytes after the whole blocks, left as they are
            bool valid;
        };
        // With T = 2b as the frame size, a descriptor L is accepted only when 12 <= T - L < 12 +
        // b. For b = 16, T = 32, so L = 20 is valid, while L = 21 (T - L = 11) and L = 4 (T - L =
        // 28) are rejected.
        const qsizetype t2 = 2 * b;
        const Case cases[] = {
            {"valid frame", plainFrame(t2, std::uint32_t(t2 - 12), t2 - 12), {}, true},
            {"T - L = 11: one byte too many", plainFrame(t2, std::uint32_t(t2 - 11)), {}, false},
            {"T - L = 12 + b: one byte too few", plainFrame(t2, std::uint32_t(t2 - 12 - b)), {}, false},
            {"size descriptor -1", plainFrame(t2, 0xFFFFFFFFu), {}, false},
            {"size descriptor far too large", plainFrame(t2, 0x7FFFFFF0u), {}, false},
            {"a single block", plainFrame(b, 0xFFFFFFFFu), {}, false},
            {"whole blocks and a short tail", plainFrame(t2, 5), QByteArray("xyzw"), false},
        };
        for (const auto &c : cases) {
            auto cipher = kind.make();
            kind.key(*cipher, kind.keyText);
            ProgressLog log(*cipher);
            // The frame is enciphered as built, so even invalid descriptors reach DecryptByte. The
            // tail is appended after enciphering and is never a whole block.
            const QByteArray in = kind.encipherPlainFrame(c.plain) + c.tail;
            QByteArray bytes = in;
            EXPECT_NO_THROW(cipher->DecryptByte(bytes)) << kind.name << ": " << c.why;
            EXPECT_EQ(cipher->lastFrameOk(), c.valid) << kind.name << ": " << c.why;
            if (c.valid) {
                // A valid frame leaves only the L data bytes, and the last progress report is 100.
                EXPECT_EQ(bytes, c.plain.mid(12, t2 - 12)) << kind.name;
                EXPECT_EQ(log.events.back(), 100) << kind.name;
                continue;
            }
            // A rejected frame leaves the deciphered whole blocks, header included, followed by
            // the untouched tail. For pair-exchanging kinds with a tail, every pair in the whole
            // array also ends up swapped.
            QByteArray expected = c.plain + c.tail;
            if (kind.pairExchange && !c.tail.isEmpty())
                expected = exchanged(expected, expected.size()); // the pass stopped: pairs stay exchanged
            EXPECT_EQ(hexOf(bytes), hexOf(expected)) << kind.name << ": " << c.why;
            ASSERT_FALSE(log.events.empty()) << kind.name << ": " << c.why;
            EXPECT_LT(log.events.back(), 100) << kind.name << ": " << c.why << ": no final 100";
        }
    }
}

TEST(FramedFamily, NothingToDecipherAndOddSkipjackRows) {
    for (const auto &kind : framedKinds()) {
        auto cipher = kind.make();
        kind.key(*cipher, kind.keyText);
        ProgressLog log(*cipher);
        QByteArray empty;
        // An empty array stays empty, is marked not ok and reports no progress at all.
        cipher->DecryptByte(empty);
        EXPECT_TRUE(empty.isEmpty()) << kind.name;
        EXPECT_FALSE(cipher->lastFrameOk()) << kind.name;
        EXPECT_TRUE(log.events.empty()) << kind.name;

        // Five bytes are less than one block, so they are left alone or only have their pairs
        // swapped.
        QByteArray shortBlock("12345");
        cipher->DecryptByte(shortBlock);
        EXPECT_EQ(shortBlock, kind.pairExchange ? QByteArray("21435") : QByteArray("12345")) << kind.name;
    }
    // Skipjack, odd T: pairs exchanged up to the byte before the last, nothing deciphered.
    clsCrypSkipjack skipjack;
    skipjack.Key("ten bytes!");
    // These are 17 bytes, an odd count: pairs are swapped through byte 16 and the final 0x11
    // stays.
    QByteArray odd = QByteArray::fromHex("0102030405060708090A0B0C0D0E0F1011");
    skipjack.DecryptByte(odd);
    EXPECT_EQ(hexOf(odd), QByteArray("02010403060508070A090C0B0E0D100F11"));
    EXPECT_TRUE(skipjack.DecryptByte(odd).isEmpty()) << "its text is always empty";
}

TEST(FramedFamily, ProgressSequences) {
    for (const auto &kind : framedKinds()) {
        auto cipher = kind.make();
        kind.key(*cipher, kind.keyText);
        ProgressLog log(*cipher);
        // Four data bytes plus 12 make a 16-byte frame, and progress is reported per block. That
        // gives 0, 50 and 100 for two 8-byte blocks, and 0 and 100 for one 16-byte block.
        QByteArray bytes(4, 'p'); // a 16-byte frame
        cipher->EncryptByte(bytes);
        const std::vector<int> expected = kind.block == 8 ? std::vector<int>{0, 50, 100} : std::vector<int>{0, 100};
        EXPECT_EQ(log.events, expected) << kind.name << " encrypt";
        log.events.clear();
        cipher->DecryptByte(bytes);
        EXPECT_EQ(log.events, expected) << kind.name << " decrypt";
    }
    clsCrypTwofish twofish;
    ProgressLog log(twofish);
    QByteArray bytes(20, 'p'); // a 32-byte frame
    // Twenty bytes plus 12 make 32, which is two 16-byte blocks and so three reports.
    twofish.EncryptByte(bytes, "k");
    EXPECT_EQ(log.events, (std::vector<int>{0, 50, 100}));
}

TEST(FramedFamily, TwoEncipheringsDifferAndBothDecipher) {
    for (const auto &kind : framedKinds()) {
        auto cipher = kind.make();
        const QString a = cipher->EncryptString("mesma mensagem", kind.keyText, true);
        // An empty key argument keeps the key set by the first call. The two texts still differ
        // because each enciphering starts with a new head.
        const QString b = cipher->EncryptString("mesma mensagem", QString(), true);
        EXPECT_NE(a, b) << kind.name;
        for (QString text : {a, b})
            EXPECT_EQ(cipher->DecryptString(text, QString(), true), QString("mesma mensagem")) << kind.name;
    }
}

TEST(FramedFamily, FixedZeroHeadVectors) {
    clsCrypDES des;
    // With the head fixed at zero, the output depends only on the key and the text, so it can be
    // compared with a known string.
    des.setFixedHead(std::array<std::uint32_t, 2>{0, 0});
    EXPECT_EQ(des.EncryptString("", "", true), QString("8CA64DE9C1B123A70000000000000000"));
    clsCrypTwofish twofish;
    twofish.setFixedHead(std::array<std::uint32_t, 2>{0, 0});
    EXPECT_EQ(twofish.EncryptString("", QString(16, QChar(0)), true), QString("9F589F5CF6122C32B6BFEC2F2AE8C35A"));
}

TEST(FramedFamily, SkipjackNistVectorThroughAKeyTextOfTenCharactersAndTheSameTwice) {
    // The frame's first block is the head, chained with zeros: E(33221100 DDCCBBAA).
    const QString key = ansi::toUnicode(QByteArray::fromHex("00998877665544332211"));
    // The text and the text repeated twice must give the same first block, because the key text
    // repeats to fill its length.
    for (const QString &text : {key, key + key}) {
        clsCrypSkipjack skipjack;
        skipjack.Key(text);
        skipjack.setFixedHead(std::array<std::uint32_t, 2>{0x00112233u, 0xAABBCCDDu});
        QByteArray frame;
        skipjack.EncryptByte(frame);
        // The data is empty, so the frame's first 8 bytes are the enciphered head.
        EXPECT_EQ(hexOf(frame.left(8)), QByteArray("2587CAE27A12D300")) << text.size();
    }
}

TEST(FramedFamily, HexTextForms) {
    clsCrypRC4 rc4; // never keyed: the identity, so the hex form shows alone
    EXPECT_EQ(rc4.EncryptString(ansi::toUnicode(QByteArray::fromHex("000AFF")), QString(), true), QString("000AFF"));
    struct Case {
        const char *hex;
        QByteArray decoded;
    };
    // Lower-case digits are accepted. Pairs that hold a non-hex character decode as these rows
    // show, without raising an error. An odd final digit becomes a byte on its own, so "ABC" gives
    // AB 0C.
    const Case cases[] = {{"0aFF", QByteArray::fromHex("0AFF")},
                          {"G1", QByteArray(1, '\0')},
                          {"1G", QByteArray(1, '\x01')},
                          {"ABC", QByteArray::fromHex("AB0C")}};
    for (const auto &kind : framedKinds()) {
        for (const auto &c : cases) {
            auto cipher = kind.make();
            kind.key(*cipher, kind.keyText);
            QString text = c.hex;
            // The text is passed by reference, and afterwards it holds the hex-decoded bytes as
            // ANSI characters.
            cipher->DecryptString(text, QString(), true);
            EXPECT_EQ(ansi::fromUnicode(text), c.decoded) << kind.name << " " << c.hex;
        }
    }
}

// A fingerprint of the key in force: the frame of fixed bytes under a fixed head.
QByteArray fingerprint(FramedCipher &cipher) {
    // A fixed head makes equal keys give equal bytes. Resetting to nullopt brings back fresh heads
    // for later calls.
    cipher.setFixedHead(std::array<std::uint32_t, 2>{1, 2});
    QByteArray bytes("fingerprint");
    cipher.EncryptByte(bytes);
    cipher.setFixedHead(std::nullopt);
    return bytes;
}

TEST(FramedFamily, KeyEquivalences) {
    struct Case {
        const char *kind;
        QString a, b;
        bool same;
        const char *why;
    };
    const QString nul8(8, QChar(0));
    const Case cases[] = {
        {"DES", "abcdefgh", "abcdefghXYZ", true, "only the first 8 characters count"},
        {"DES", "abcdefgh", QString("abcdefgi"), true, "the lowest bit of a byte is parity"},
        {"DES", "a", QString("a") + QString(7, QChar(0)), true, "short texts are zero-filled"},
        {"DES", "abcdefgh", "abcdefgj", false, "other key bits count"},
        {"GOST", "chave", "chavechave", true, "the text repeats to 32 bytes"},
        {"GOST", QString(32, 'k'), QString(40, 'k'), true, "only the first 32 bytes count"},
        {"GOST", "chave", "chavf", false, "every byte counts"},
        {"TEA", "curta", QString("curta") + QString(11, QChar(0)), true, "zero-filled to 16"},
        {"TEA", "sixteen bytes!!!", "sixteen bytes!!!+more", true, "only 16 bytes count"},
        {"Skipjack", "ten bytes!", "ten bytes!ten bytes!", true, "the text repeats to 128 bytes"},
        {"Twofish", "ten bytes!", QString("ten bytes!") + QString(6, QChar(0)), true, "zero-filled to 128 bits"},
        {"Twofish", QString(32, 't'), QString(33, 't') + "x", true, "only 32 characters count"},
        {"Twofish", "8 bytes!", QString("8 bytes!") + nul8, false, "64-bit keys are their own size"},
    };
    for (const auto &c : cases) {
        for (const auto &kind : framedKinds()) {
            // Each row is checked only against the kind whose name it gives.
            if (QByteArray(kind.name) != c.kind)
                continue;
            auto a = kind.make(), b = kind.make();
            kind.key(*a, c.a);
            kind.key(*b, c.b);
            EXPECT_EQ(fingerprint(*a) == fingerprint(*b), c.same) << c.kind << ": " << c.why;
        }
    }
}

TEST(FramedFamily, EmptyKeyTextPerClass) {
    for (const auto &kind : framedKinds()) {
        auto keyed = kind.make(), fresh = kind.make();
        kind.key(*keyed, "uma chave");
        kind.key(*fresh, "uma chave");
        const QByteArray before = fingerprint(*keyed);
        // An empty key text has different results per class. GOST and Skipjack keep the key in
        // force, Twofish takes the 32-bit zero key, and the rest match an object that was never
        // keyed.
        kind.key(*keyed, QString());
        const QString name = kind.name;
        if (name == "GOST" || name == "Skipjack") {
            EXPECT_EQ(fingerprint(*keyed), before) << kind.name << ": an empty text changes nothing";
        } else if (name == "Twofish") {
            auto four = kind.make();
            kind.key(*four, QString(4, QChar(0)));
            EXPECT_EQ(fingerprint(*keyed), fingerprint(*four)) << "an empty text is the 32-bit zero key";
        } else {
            auto never = kind.make();
            EXPECT_EQ(fingerprint(*keyed), fingerprint(*never)) << kind.name << ": an empty text is the zero key";
        }
        // An empty key argument of a member keeps the key in force.
        kind.key(*keyed, "uma chave");
        QByteArray bytes("x");
        // An empty key argument to EncryptByte keeps "uma chave", so a fresh object keyed with it
        // deciphers the result.
        keyed->EncryptByte(bytes, QString());
        fresh->DecryptByte(bytes);
        EXPECT_EQ(bytes, QByteArray("x")) << kind.name;
    }
}

TEST(FramedFamily, TwofishMinKeyLength) {
    const auto print = [](int minKeyLength, const QString &text) {
        clsCrypTwofish c;
        c.Key(minKeyLength, text);
        return fingerprint(c);
    };
    // A minimum length pads the key with zeros up to a standard size. 128 bits turns 8 bytes into
    // 16, 100 rounds up to 128, any huge value stops at 256 bits, and a negative value acts like
    // 0.
    EXPECT_EQ(print(128, "8 bytes!"), print(0, QString("8 bytes!") + QString(8, QChar(0))));
    EXPECT_EQ(print(100, "cinco"), print(128, "cinco"));
    EXPECT_EQ(print(2000000000, "k"), print(256, "k")) << "a huge length fills 32 bytes and no more";
    EXPECT_EQ(print(-5, "k"), print(0, "k"));
}

TEST(FramedFamily, TwofishWithoutAKey) {
    clsCrypTwofish twofish;
    QByteArray bytes("abc");
    try {
        // An unkeyed Twofish raises SubscriptOutOfRange when enciphering. When deciphering it
        // raises nothing, leaves the bytes as they were and marks the frame not ok.
        twofish.EncryptByte(bytes);
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.number(), errors::SubscriptOutOfRange);
    }
    QByteArray frame(32, 'f');
    twofish.DecryptByte(frame);
    EXPECT_EQ(frame, QByteArray(32, 'f')) << "nothing deciphered";
    EXPECT_FALSE(twofish.lastFrameOk());
}

TEST(FramedFamily, EmptyTextShortcut) {
    // GOST and RC4 answer "" before applying the key; the others apply it.
    clsCrypGost gost;
    gost.Key("primeira");
    const QString frame = gost.EncryptString("x", QString(), true);
    QString empty;
    // An empty text with a new key returns "" at once, so GOST keeps "primeira" and still
    // deciphers the frame.
    EXPECT_TRUE(gost.DecryptString(empty, "segunda", true).isEmpty());
    QString text = frame;
    EXPECT_EQ(gost.DecryptString(text, QString(), true), QString("x")) << "the first key is still in force";

    clsCrypRC4 rc4;
    rc4.Key("primeira");
    const QString stream = rc4.EncryptString("x", QString(), true);
    EXPECT_TRUE(rc4.DecryptString(empty, "segunda", true).isEmpty());
    text = stream;
    EXPECT_EQ(rc4.DecryptString(text, QString(), true), QString("x"));

    clsCrypTEA tea;
    tea.Key("primeira");
    const QString teaFrame = tea.EncryptString("x", QString(), true);
    EXPECT_TRUE(tea.DecryptString(empty, "segunda", true).isEmpty());
    text = teaFrame;
    // TEA switched to "segunda" even for empty text, so the earlier frame no longer deciphers to
    // "x".
    EXPECT_NE(tea.DecryptString(text, QString(), true), QString("x")) << "TEA applied the second key";
}

TEST(Rc4Class, StreamRules) {
    clsCrypRC4 rc4;
    ProgressLog log(rc4);
    QByteArray bytes("abcd");
    rc4.EncryptByte(bytes, "chave");
    // Progress is reported after each byte: four bytes give steps of 25.
    EXPECT_EQ(log.events, (std::vector<int>{0, 25, 50, 75, 100}));
    QByteArray again("abcd");
    // Each call restarts the keystream, so enciphering the same bytes again gives the same output.
    rc4.EncryptByte(again);
    EXPECT_EQ(bytes, again) << "the keystream starts afresh";
    rc4.DecryptByte(bytes);
    EXPECT_EQ(bytes, QByteArray("abcd"));
    EXPECT_TRUE(rc4.lastFrameOk());
    log.events.clear();
    QByteArray empty;
    rc4.EncryptByte(empty);
    // An empty stream reports only 100.
    EXPECT_EQ(log.events, std::vector<int>{100});

    clsCrypRC4 a, b;
    a.Key(QString(256, 'r'));
    b.Key(QString(256, 'r') + "more");
    QByteArray x(10, 'x'), y(10, 'x');
    a.EncryptByte(x);
    b.EncryptByte(y);
    // RC4 uses only the first 256 characters of the key text.
    EXPECT_EQ(x, y) << "only 256 bytes count";
    // Five bytes stay five bytes with no frame, so the hex text is 10 characters.
    EXPECT_EQ(a.EncryptString("texto", QString(), true).size(), 10);
}

} // namespace

TEST(FramedFamily, EachDecipherCallSetsLastFrameOkAfresh) {
    // A good frame first, then a call that ends before deciphering anything:
    // the answer of the good frame must not stay behind.
    struct Ending {
        const char *why;
        std::function<void(CipherBase &, QString &)> call;
    };
    // The returned call deciphers a copy of the text and swallows any Error, because the point is
    // the flag afterwards and not whether an error was raised.
    const auto decipherText = [](const QString &text) {
        return [text](CipherBase &c, QString &) {
            QString t = text;
            try {
                // Rijndael is called through its own class, and every framed kind through
                // ByteCipher.
                if (auto *r = dynamic_cast<clsCrypRijndael *>(&c))
                    r->DecryptString(t, QString(), true);
                else
                    static_cast<ByteCipher &>(c).DecryptString(t, QString(), true);
            } catch (const Error &) {
            }
        };
    };
    const std::vector<Ending> endings = {
        {"empty text", decipherText(QString())},
        {"odd hex text", decipherText(QStringLiteral("ABC"))},
        {"missing file",
         [](CipherBase &c, QString &) {
             // The folder does not exist, so DecryptFile must fail before deciphering anything.
             const QString missing = QStringLiteral("/nonexistent-zp-folder/in.bin");
             if (auto *r = dynamic_cast<clsCrypRijndael *>(&c))
                 EXPECT_FALSE(r->DecryptFile(missing, missing + ".out", true));
             else
                 EXPECT_FALSE(static_cast<ByteCipher &>(c).DecryptFile(missing, missing + ".out", true));
         }},
    };

    struct Subject {
        QString name;
        std::shared_ptr<CipherBase> cipher;
        std::function<QString(CipherBase &)> goodFrame; // deciphers one valid frame, gives the text
    };
    std::vector<Subject> subjects;
    for (const auto &kind : framedKinds()) {
        auto cipher = kind.make();
        kind.key(*cipher, kind.keyText);
        // Each framed kind enciphers and deciphers "pedido" under its own key text, so lastFrameOk
        // is true before each ending.
        subjects.push_back({QString::fromLatin1(kind.name), std::move(cipher), [key = kind.keyText](CipherBase &c) {
                                auto &f = static_cast<FramedCipher &>(c);
                                QString hex = f.EncryptString(QStringLiteral("pedido"), key, true);
                                return f.DecryptString(hex, key, true);
                            }});
    }
    subjects.push_back({QStringLiteral("Rijndael"), std::make_shared<clsCrypRijndael>(), [](CipherBase &c) {
                            auto &r = static_cast<clsCrypRijndael &>(c);
                            QString hex = r.EncryptString(QStringLiteral("pedido"), QStringLiteral("chave"), true);
                            return r.DecryptString(hex, QStringLiteral("chave"), true);
                        }});

    // Every subject is tried with every ending. Each time, a good frame first sets the flag, then
    // the ending must clear it again.
    for (Subject &s : subjects) {
        for (const Ending &e : endings) {
            EXPECT_EQ(s.goodFrame(*s.cipher), QStringLiteral("pedido")) << s.name.toStdString();
            ASSERT_TRUE(s.cipher->lastFrameOk()) << s.name.toStdString();
            QString unused;
            e.call(*s.cipher, unused);
            EXPECT_FALSE(s.cipher->lastFrameOk()) << s.name.toStdString() << ": " << e.why;
        }
    }
}
