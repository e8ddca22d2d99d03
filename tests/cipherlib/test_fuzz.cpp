// Seeded random inputs through every decipher path and the dispatcher: no crash, only the
// documented errors, lengths as the classes say. Run under ZP_SANITIZE for memory faults.
// And no key text ever reaches Qt's message handler.

#include "familysupport.h"

#include "cipherlib/clsCrypRC4.h"
#include "cipherlib/clsCrypRijndael.h"
#include "cipherlib/clsCrypSerpent.h"
#include "cipherlib/clsEncripta.h"
#include "platform/ansi.h"
#include "platform/error.h"
#include "support/testsupport.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>

using namespace zp;
using namespace zp::test;

namespace {

// The length is drawn from 0 to maxLength inclusive and each byte from 0 to 255, so empty inputs
// are among the cases.
QByteArray randomBytes(QRandomGenerator &random, int maxLength) {
    QByteArray b(random.bounded(maxLength + 1), '\0');
    for (auto &c : b)
        c = char(random.bounded(256));
    return b;
}

QString randomHexText(QRandomGenerator &random, int maxLength) {
    // Hex digits in both cases, plus G, a space and Z, make most strings nearly valid hex with
    // some bad characters. The minus one in the bound keeps the terminating null out of the draw.
    static const char alphabet[] = "0123456789ABCDEFabcdefG Z";
    QString s;
    const int n = random.bounded(maxLength + 1);
    for (int i = 0; i < n; ++i)
        s.append(QChar(alphabet[random.bounded(int(sizeof alphabet) - 1)]));
    return s;
}

TEST(Fuzz, FramedDecipherKeepsLengthOrGivesTheDescriptor) {
    // A fixed seed draws the same inputs on every run, so any failure repeats.
    QRandomGenerator random(20261214);
    for (const auto &kind : framedKinds()) {
        auto cipher = kind.make();
        kind.key(*cipher, kind.keyText);
        for (int i = 0; i < 600; ++i) {
            QByteArray bytes = randomBytes(random, 80);
            const qsizetype before = bytes.size();
            ASSERT_NO_THROW(cipher->DecryptByte(bytes)) << kind.name;
            // An accepted frame must shrink by 12 to 11 plus the block size. For a block of 16
            // that is 12 to 27 bytes. A refused frame must keep its length.
            if (cipher->lastFrameOk())
                EXPECT_TRUE(before - bytes.size() >= 12 && before - bytes.size() <= 11 + kind.block) << kind.name;
            else
                EXPECT_EQ(bytes.size(), before) << kind.name;
            QString text = randomHexText(random, 100);
            // String decipher is only required not to throw, for random hex-like text and either
            // value of the flag.
            ASSERT_NO_THROW(cipher->DecryptString(text, QString(), random.bounded(2) == 1)) << kind.name;
        }
    }
}

TEST(Fuzz, StreamAndBlockClassesAndTheDispatcher) {
    QRandomGenerator random(1402);
    clsCrypRC4 rc4;
    rc4.Key("k");
    clsCrypSerpent serpent;
    serpent.setYieldHook({});
    clsCrypRijndael rijndael;
    clsEncripta dispatcher;
    for (int i = 0; i < 800; ++i) {
        QByteArray bytes = randomBytes(random, 80);
        const qsizetype before = bytes.size();
        rc4.DecryptByte(bytes);
        // RC4 deciphering must keep the byte count for any input, including empty.
        EXPECT_EQ(bytes.size(), before);

        QString text = ansi::toUnicode(randomBytes(random, 80));
        const qsizetype n = text.size();
        // Text is built from random bytes through the ansi conversion, and Serpent's string
        // decipher with the flag false must keep its character count.
        EXPECT_EQ(serpent.DecryptString(text, "k", false).size(), n);

        QString hex = randomHexText(random, 140);
        try {
            const QString out = rijndael.DecryptString(hex, "k", true);
            // When Rijndael accepts the hex text, the output may be at most a quarter of the hex
            // length plus one character. Malformed text may raise only SubscriptOutOfRange or
            // TypeMismatch.
            EXPECT_LE(out.size(), hex.size() / 4 + 1);
        } catch (const Error &e) {
            EXPECT_TRUE(e.number() == errors::SubscriptOutOfRange || e.number() == errors::TypeMismatch);
        }

        // bounded(-1, 10) draws from -1 to 9, so type numbers outside the dispatcher's known range
        // are sent too. Each call gets either the password or an empty one.
        const int tipo = random.bounded(-1, 10);
        const QString buffer = randomHexText(random, 120);
        try {
            dispatcher.Desencripta(tipo, random.bounded(2) ? QString("senha") : QString(), buffer);
        } catch (const Error &e) {
            // Only Rijndael's malformed hex raises.
            EXPECT_EQ(tipo, 4);
            EXPECT_TRUE(e.number() == errors::SubscriptOutOfRange || e.number() == errors::TypeMismatch);
        }
    }
}

// Every message Qt's handler sees during the test.
QStringList seen;
// Each message text Qt delivers is appended to seen, so the test can search all of them after the
// calls.
void recordMessage(QtMsgType, const QMessageLogContext &, const QString &text) { seen.append(text); }

TEST(Secrets, NoKeyTextReachesTheMessageHandler) {
    const QString secret = "Segredo-Muito-Secreto-42";
    seen.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    // Turning on every zp.* category lets debug messages reach the handler as well, so any logged
    // key text would be caught.
    QLoggingCategory::setFilterRules("zp.*=true");
    {
        clsEncripta dispatcher;
        // For types 0 to 8 the test encrypts, then decrypts with the right key and with a wrong
        // one. It then feeds text that starts with Z, which is not a hex digit, and any error it
        // raises must not carry the key in its description.
        for (int n = 0; n <= 8; ++n) {
            const QString hex = dispatcher.Encripta(n, secret, "texto");
            dispatcher.Desencripta(n, secret, hex);
            dispatcher.Desencripta(n, secret + "x", hex);
            try {
                dispatcher.Desencripta(n, secret, "Z" + secret);
            } catch (const Error &e) {
                EXPECT_FALSE(e.description().contains(secret)) << n;
            }
        }
        TempFolder folder;
        folder.write("in", "conteúdo");
        for (const auto &kind : framedKinds()) {
            auto cipher = kind.make();
            cipher->EncryptFile(folder.file("in"), folder.file("nowhere/out"), true, secret); // fails and logs
            // The input here is plain text, not ciphertext, so each framed class runs its decrypt
            // failure path with the key text passed in.
            cipher->DecryptFile(folder.file("in"), folder.file("out"), true, secret);
        }
        clsCrypRijndael rijndael;
        rijndael.DecryptFile(folder.file("in"), folder.file("out2"), true, secret);
        folder.write("empty", QByteArray());
        rijndael.DecryptFile(folder.file("empty"), folder.file("out3"), true, secret); // error 9 inside, logged
    }
    // The default filter rules and the earlier handler are restored before checking, so later
    // tests log as they did before.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    // A non-empty record shows the handler really received the failures. Without it, the loop
    // below would pass vacuously.
    EXPECT_FALSE(seen.isEmpty()) << "the failures above were logged";
    for (const QString &message : seen)
        EXPECT_FALSE(message.contains(secret)) << message.toStdString();
}

} // namespace
