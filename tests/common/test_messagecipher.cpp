// Message-content cipher calls and the pass phrase they use.

#include "cipher/clsCrypBlowfish.h"
#include "common/text/messagecipher.h"
#include "common/text/passphrase.h"
#include "platform/ansi.h"
#include "platform/error.h"
#include "platform/ui/settings.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using namespace zp;

namespace {

// Made up for the tests; the right shape (11 lower-case letters and 6 digits).
const QString testPhrase = QStringLiteral("qwertyuiopa482913");
// A second phrase of the same shape, used to tell which key was in force.
const QString otherPhrase = QStringLiteral("zxcvbnmasdf777001");

class MessageCipher : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing the variable makes the stored phrase the one in force. TearDown clears both, so
        // no phrase passes to the next test.
        qunsetenv("ZPONTIVO_PASSPHRASE");
        ASSERT_TRUE(setMessagePassPhrase(testPhrase));
    }
    void TearDown() override {
        qunsetenv("ZPONTIVO_PASSPHRASE");
        setMessagePassPhrase(QString());
    }

    static QString orderContent() {
        // An order content with CRLF line ends and accented letters.
        return QString::fromUtf8("0001;5600000000012;ENC-000123;14-12-2026\r\n"
                                 "5601234567890     000012,000 Maçãs\r\n"
                                 "$.$\r\n");
    }

    // Permission bits of the file, or -1 when stat fails.
    static int fileMode(const QString &path) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return -1;
        return int(st.st_mode & 0777);
    }
};

TEST_F(MessageCipher, RoundTripsContentsOfEveryShape) {
    QByteArray everyByte;
    // Bytes 1 to 255 go through the code page, so every character the cipher can take is tried.
    for (int b = 1; b < 256; ++b)
        everyByte.append(char(b));
    const QString contents[] = {
        "", "a", "abcd", "abcde", orderContent(), ansi::toUnicode(everyByte), orderContent().repeated(200),
    };
    for (const QString &content : contents) {
        const QString stored = Tessun::Encrypt_Novo(content);
        // The frame is the content plus 12 bytes, rounded up to whole 8-byte blocks. "abcde" gives
        // (5 + 12 + 7) / 8 * 8 = 24 bytes, or 48 hex digits, and empty content still gives 16
        // bytes.
        const int frame = int((content.size() + 12 + 7) / 8 * 8);
        EXPECT_EQ(stored.size(), 2 * frame);
        EXPECT_TRUE(QRegularExpression("^([0-9A-F]{16})+$").match(stored).hasMatch());

        // Decrypt_Novo overwrites its argument with the decoded frame bytes, so callers that still
        // need the stored text pass a copy.
        QString argument = stored;
        bool frameOk = false;
        EXPECT_EQ(Tessun::Decrypt_Novo(argument, &frameOk), content);
        EXPECT_TRUE(frameOk);
        // The argument now holds the decoded frame, one character per byte.
        EXPECT_EQ(argument, ansi::toUnicode(QByteArray::fromHex(stored.toLatin1())));
    }
}

TEST_F(MessageCipher, InPlaceFormIsTheStoredHexTextWithinOneBuffer) {
    // The same shapes as the text form, in and out of a key scope: the
    // buffer becomes the hex text (one byte per digit) without growing.
    QByteArray everyByte;
    for (int b = 1; b < 256; ++b)
        everyByte.append(char(b));
    const QByteArray contents[] = {"", "a", "abcdefgh", everyByte, ansi::fromUnicode(orderContent()).repeated(500)};
    for (bool scoped : {false, true}) {
        std::optional<Tessun::KeyScope> scope;
        if (scoped)
            scope.emplace();
        for (const QByteArray &content : contents) {
            SCOPED_TRACE(content.size());
            QByteArray bytes;
            // Reserving the final hex length first lets the call work within the existing
            // allocation, which the unchanged constData confirms.
            bytes.reserve(Tessun::encryptedHexLength(content.size()));
            bytes += content;
            const char *buffer = bytes.constData();
            int ticks = 0;
            // The callback runs at least once while the buffer is being worked on.
            Tessun::Encrypt_NovoInPlace(bytes, [&ticks] { ++ticks; });
            EXPECT_EQ(bytes.constData(), buffer);
            EXPECT_EQ(bytes.size(), Tessun::encryptedHexLength(content.size()));
            EXPECT_EQ(bytes.size(), 2 * ((content.size() + 12 + 7) / 8 * 8));
            EXPECT_TRUE(QRegularExpression("^([0-9A-F]{16})+$").match(QString::fromLatin1(bytes)).hasMatch());
            EXPECT_GT(ticks, 0);

            QString stored = QString::fromLatin1(bytes);
            bool frameOk = false;
            EXPECT_EQ(Tessun::Decrypt_Novo(stored, &frameOk), ansi::toUnicode(content));
            EXPECT_TRUE(frameOk);
        }
    }
    // Without a phrase the in-place call throws and leaves the buffer's content as it was.
    setMessagePassPhrase(QString());
    QByteArray refused("conteúdo");
    EXPECT_THROW(Tessun::Encrypt_NovoInPlace(refused), Error);
    EXPECT_EQ(refused, QByteArray("conteúdo"));
}

TEST_F(MessageCipher, SameContentTwiceGivesDifferentTextsThatBothDecipher) {
    // The same content gives a different text on each call, yet each deciphers.
    const QString a = Tessun::Encrypt_Novo(orderContent());
    const QString b = Tessun::Encrypt_Novo(orderContent());
    EXPECT_NE(a, b);
    for (QString text : {a, b})
        EXPECT_EQ(Tessun::Decrypt_Novo(text), orderContent());
}

TEST_F(MessageCipher, ThePassPhraseIsTheCipherKey) {
    // Another program's text: the cipher keyed with the phrase, any head.
    clsCrypBlowfish other;
    // A zero head still reads, so Decrypt_Novo accepts any head. clsCrypBlowfish keyed with the
    // phrase, in the mode set by true, reads Encrypt_Novo's output and writes text it reads.
    other.setFixedHead(std::array<std::uint32_t, 2>{0, 0});
    QString stored = other.EncryptString(orderContent(), testPhrase, true);
    EXPECT_EQ(Tessun::Decrypt_Novo(stored), orderContent());

    QString ours = Tessun::Encrypt_Novo(orderContent());
    clsCrypBlowfish reader;
    EXPECT_EQ(reader.DecryptString(ours, testPhrase, true), orderContent());
    EXPECT_TRUE(reader.lastFrameOk());
}

// Inside a key scope the calls give what they give without one (texts
// readable by a plain cipher and the other way round, frame checks, blank
// texts), under the phrase in force when the scope began; the next call
// after the scope reads the phrase again. No scope without a valid phrase.
TEST_F(MessageCipher, AKeyScopeKeysOnceAndChangesNothingElse) {
    const QString outside = Tessun::Encrypt_Novo(orderContent());
    {
        const Tessun::KeyScope scope;
        setMessagePassPhrase(otherPhrase); // seen only after the scope
        QString stored = outside;
        bool frameOk = false;
        EXPECT_EQ(Tessun::Decrypt_Novo(stored, &frameOk), orderContent());
        EXPECT_TRUE(frameOk);
        QString damaged = outside;
        // Swaps the second hex byte between 00 and FF, so the text always changes and the frame
        // check must fail.
        damaged.replace(2, 2, damaged.mid(2, 2) == QLatin1String("00") ? QStringLiteral("FF") : QStringLiteral("00"));
        Tessun::Decrypt_Novo(damaged, &frameOk);
        EXPECT_FALSE(frameOk);
        QString blank = QStringLiteral("   ");
        EXPECT_EQ(Tessun::Decrypt_Novo(blank, &frameOk), QString());
        EXPECT_FALSE(frameOk);

        QString inside = Tessun::Encrypt_Novo(orderContent());
        clsCrypBlowfish reader;
        EXPECT_EQ(reader.DecryptString(inside, testPhrase, true), orderContent());
        EXPECT_TRUE(reader.lastFrameOk());
        {
            const Tessun::KeyScope nested; // the other phrase, until it goes
            QString again = Tessun::Encrypt_Novo(orderContent());
            clsCrypBlowfish otherReader;
            EXPECT_EQ(otherReader.DecryptString(again, otherPhrase, true), orderContent());
        }
        QString back = Tessun::Encrypt_Novo(orderContent());
        EXPECT_EQ(reader.DecryptString(back, testPhrase, true), orderContent());
    }
    QString after = Tessun::Encrypt_Novo(orderContent());
    clsCrypBlowfish otherReader;
    EXPECT_EQ(otherReader.DecryptString(after, otherPhrase, true), orderContent());

    setMessagePassPhrase(QString());
    try {
        // Without a valid phrase the scope's constructor throws InvalidPassPhrase.
        const Tessun::KeyScope scope;
        ADD_FAILURE() << "no refusal";
    } catch (const Error &e) {
        EXPECT_EQ(e.number(), int(errors::InvalidPassPhrase));
    }
    EXPECT_THROW(Tessun::Encrypt_Novo(orderContent()), Error); // the refused scope left none behind
}

TEST_F(MessageCipher, BlankTextsGiveEmptyAndStayAsTheyWere) {
    // Null, empty and all-blank texts give an empty result, keep the argument as it was and report
    // a failed frame.
    for (const QString &blank : {QString(), QString(""), QString("    ")}) {
        QString argument = blank;
        bool frameOk = true;
        EXPECT_EQ(Tessun::Decrypt_Novo(argument, &frameOk), QString());
        EXPECT_EQ(argument, blank);
        EXPECT_FALSE(frameOk);
    }
}

TEST_F(MessageCipher, BadStoredTextsDecipherWithoutErrorButFailTheFrameCheck) {
    clsCrypBlowfish foreign;
    const QString underOtherPhrase = foreign.EncryptString(orderContent(), otherPhrase, true);
    QString truncated = Tessun::Encrypt_Novo(orderContent());
    // Sixteen hex digits are one 8-byte block.
    truncated.chop(16);
    // A lone last digit H reads as the byte 0H: the frame is damaged unless
    // its last byte was 00 (one time in 256), so such a text is not used.
    QString oddLength;
    do
        oddLength = Tessun::Encrypt_Novo("abc");
    while (oddLength.endsWith(QLatin1String("00")));
    oddLength.chop(1);

    struct Case {
        const char *why;
        QString stored;
    };
    const Case cases[] = {
        {"enciphered under another phrase", underOtherPhrase},
        {"truncated by one block", truncated},
        {"odd number of digits", oddLength},
        {"not hex at all", " texto simples "},
    };
    // None of these throws. Each yields half the stored length rounded up: a pair of digits per
    // character, and a lone last digit as a byte of its own. " texto simples " (15 characters)
    // gives 8.
    for (const auto &c : cases) {
        QString argument = c.stored;
        bool frameOk = true;
        QString result;
        EXPECT_NO_THROW(result = Tessun::Decrypt_Novo(argument, &frameOk)) << c.why;
        EXPECT_FALSE(frameOk) << c.why;
        EXPECT_EQ(result.size(), (c.stored.size() + 1) / 2) << c.why;
    }
}

TEST_F(MessageCipher, RefusesWithoutAValidPassPhrase) {
    struct Case {
        const char *why;
        QString stored;
        QString environment;
    };
    const Case cases[] = {
        {"none set", QString(), QString()},
        {"16 characters", testPhrase.left(16), QString()},
        {"18 characters", testPhrase + "9", QString()},
        {"outside the code page", testPhrase.left(16) + QChar(0x4E00), QString()},
        {"environment overrides with a wrong length", testPhrase, "curta"},
    };
    for (const auto &c : cases) {
        // Each stored phrase is accepted for storing but refused by the cipher calls. Both calls
        // throw InvalidPassPhrase with a fixed description that never holds the phrase, and they
        // leave the argument as it was.
        ASSERT_TRUE(setMessagePassPhrase(c.stored)) << c.why;
        if (!c.environment.isEmpty())
            qputenv("ZPONTIVO_PASSPHRASE", c.environment.toUtf8());
        else
            qunsetenv("ZPONTIVO_PASSPHRASE");

        // The call refuses before the text is read.
        QString stored = "4E7B75FEE2CAFBD8CFA8B186FED65D97";
        const QString before = stored;
        for (int call = 0; call < 2; ++call) {
            try {
                if (call == 0)
                    Tessun::Encrypt_Novo("conteúdo");
                else
                    Tessun::Decrypt_Novo(stored);
                ADD_FAILURE() << c.why << ": no refusal";
            } catch (const Error &e) {
                EXPECT_EQ(e.number(), int(errors::InvalidPassPhrase)) << c.why;
                EXPECT_EQ(e.description(),
                          QString::fromUtf8("A frase-chave das mensagens não está definida ou não tem 17 caracteres"));
                EXPECT_FALSE(!c.stored.isEmpty() && e.description().contains(c.stored)) << "never shows the phrase";
            }
        }
        EXPECT_EQ(stored, before) << c.why;
        // A blank text needs no pass phrase.
        for (const QString &blank : {QString(), QString("   ")}) {
            QString argument = blank;
            bool frameOk = true;
            EXPECT_NO_THROW(EXPECT_EQ(Tessun::Decrypt_Novo(argument, &frameOk), QString())) << c.why;
            EXPECT_FALSE(frameOk) << c.why;
            EXPECT_EQ(argument, blank) << c.why;
        }
    }
}

TEST_F(MessageCipher, EnvironmentVariableTakesPrecedence) {
    // A non-empty variable wins over the stored phrase, which storedMessagePassPhrase still
    // reports.
    qputenv("ZPONTIVO_PASSPHRASE", otherPhrase.toUtf8());
    EXPECT_EQ(messagePassPhrase(), otherPhrase);
    EXPECT_EQ(storedMessagePassPhrase(), testPhrase);
    QString stored = Tessun::Encrypt_Novo("via ambiente");
    clsCrypBlowfish reader;
    EXPECT_EQ(reader.DecryptString(stored, otherPhrase, true), "via ambiente");

    qputenv("ZPONTIVO_PASSPHRASE", "");
    EXPECT_EQ(messagePassPhrase(), testPhrase) << "an empty variable falls back to the file";
}

TEST_F(MessageCipher, SettingsFileIsKeptPrivate) {
    // The settings file holds the phrase with mode 0600.
    const QString path = ui::settingsFilePath(ui::appName());
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(fileMode(path), 0600);

    // A file loosened by someone else is made private again on the next write.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ReadOther));
    ASSERT_TRUE(setMessagePassPhrase(otherPhrase));
    EXPECT_EQ(fileMode(path), 0600);
    EXPECT_EQ(storedMessagePassPhrase(), otherPhrase);
    EXPECT_EQ(ui::getSetting(ui::appName(), "Cifra", "Frase", QString()), otherPhrase);

    // Storing an empty phrase clears it, and with no variable set messagePassPhrase is empty too.
    ASSERT_TRUE(setMessagePassPhrase(QString()));
    EXPECT_EQ(storedMessagePassPhrase(), QString());
    EXPECT_EQ(messagePassPhrase(), QString());
}

TEST(PassPhrase, ValidityIs17CharactersOfTheCodePage) {
    struct Case {
        QString phrase;
        bool valid;
    };
    // Valid means exactly 17 characters, all in the code page. Accented Latin letters pass, U+0394
    // does not.
    const Case cases[] = {
        {testPhrase, true},        {QString::fromUtf8("çãoáéíóúàèx123456"), true},
        {QString(), false},        {testPhrase.left(16), false},
        {testPhrase + "0", false}, {testPhrase.left(16) + QChar(0x0394), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isValidMessagePassPhrase(c.phrase), c.valid) << c.phrase.toStdString();
}

} // namespace
