// The dispatcher: each number's own class, blank and unknown inputs, copies, carried-over keys.

#include "cipher/clsCrypBlowfish.h"
#include "cipherlib/clsCrypDES.h"
#include "cipherlib/clsCrypGost.h"
#include "cipherlib/clsCrypRC4.h"
#include "cipherlib/clsCrypRijndael.h"
#include "cipherlib/clsCrypSerpent.h"
#include "cipherlib/clsCrypSkipjack.h"
#include "cipherlib/clsCrypTEA.h"
#include "cipherlib/clsCrypTwofish.h"
#include "cipherlib/clsEncripta.h"
#include "platform/error.h"

#include <functional>
#include <gtest/gtest.h>

using namespace zp;

namespace {

// A fresh object of number n's class deciphers hex with password.
QString decipherFresh(int n, const QString &password, QString hex) {
    // Numbers 0 to 8 each pick one class and a new object of it. Serpent is handed an empty yield
    // hook before it deciphers. Any other number falls out of the switch and gives an empty
    // string.
    switch (n) {
    case 0: return clsCrypBlowfish().DecryptString(hex, password, true);
    case 1: return clsCrypDES().DecryptString(hex, password, true);
    case 2: return clsCrypGost().DecryptString(hex, password, true);
    case 3: return clsCrypRC4().DecryptString(hex, password, true);
    case 4: return clsCrypRijndael().DecryptString(hex, password, true);
    case 5: {
        clsCrypSerpent s;
        s.setYieldHook({});
        return s.DecryptString(hex, password, true);
    }
    case 6: return clsCrypSkipjack().DecryptString(hex, password, true);
    case 7: return clsCrypTEA().DecryptString(hex, password, true);
    case 8: return clsCrypTwofish().DecryptString(hex, password, true);
    }
    return QString();
}

// Serpent gives its zero fill back as NULs.
QString expectedBack(int n, const QString &text) {
    if (n != 5)
        return text;
    // Serpent's output comes back padded with NULs up to a multiple of 16. For the 26-character
    // text in the first test, 26 % 16 = 10, so 6 NULs are added. The outer % 16 makes a length of
    // 16 give (16 - 0) % 16 = 0 rather than a whole extra block.
    return text + QString((16 - text.size() % 16) % 16, QChar(0));
}

TEST(Dispatcher, EachNumbersOutputDeciphersWithAFreshObjectOfItsClass) {
    clsEncripta dispatcher;
    const QString text = QString::fromUtf8("  Encomenda nº 42: maçãs  ");
    // For each of the nine numbers, the dispatcher's hex must decipher both with a new object of
    // the matching class and through the dispatcher itself. Leading and trailing spaces must
    // survive the round trip.
    for (int n = 0; n <= 8; ++n) {
        const QString hex = dispatcher.Encripta(n, "senha", text);
        ASSERT_FALSE(hex.isEmpty()) << n;
        EXPECT_EQ(decipherFresh(n, "senha", hex), expectedBack(n, text)) << n << ": spaces kept";
        EXPECT_EQ(dispatcher.Desencripta(n, "senha", hex), expectedBack(n, text)) << n;
    }
}

TEST(Dispatcher, BlankBuffersAndUnknownNumbersGiveNothing) {
    clsEncripta dispatcher;
    // Buffers that are empty or only spaces give an empty result for valid and unknown numbers
    // alike, in both directions.
    for (int n : {-1, 0, 3, 4, 5, 8, 9}) {
        EXPECT_TRUE(dispatcher.Encripta(n, "p", "").isEmpty()) << n;
        EXPECT_TRUE(dispatcher.Encripta(n, "p", "   ").isEmpty()) << n;
        EXPECT_TRUE(dispatcher.Desencripta(n, "p", "").isEmpty()) << n;
        EXPECT_TRUE(dispatcher.Desencripta(n, "p", "    ").isEmpty()) << n;
    }
    // Real text still gives nothing when the number is outside 0 to 8.
    EXPECT_TRUE(dispatcher.Encripta(-1, "p", "texto").isEmpty());
    EXPECT_TRUE(dispatcher.Encripta(9, "p", "texto").isEmpty());
    EXPECT_TRUE(dispatcher.Desencripta(9, "p", "00").isEmpty());
}

TEST(Dispatcher, ArgumentsAreLeftUnchanged) {
    clsEncripta dispatcher;
    const QString password = "senha";
    for (int n = 0; n <= 8; ++n) {
        QString buffer = dispatcher.Encripta(n, password, "texto");
        const QString copy = buffer;
        // The classes' DecryptString writes into the string it is given, so the dispatcher must
        // leave the caller's buffer unchanged.
        dispatcher.Desencripta(n, password, buffer);
        EXPECT_EQ(buffer, copy) << n;
    }
}

TEST(Dispatcher, FramedNumbersGiveFreshTextsAndRc4TheSame) {
    clsEncripta dispatcher;
    for (int n = 0; n <= 8; ++n) {
        // Numbers 0, 1, 2, 6, 7 and 8 give different hex on each call for the same input. Numbers
        // 3, 4 and 5 repeat the same hex.
        const bool framed = n == 0 || n == 1 || n == 2 || n == 6 || n == 7 || n == 8;
        EXPECT_EQ(dispatcher.Encripta(n, "p", "igual") != dispatcher.Encripta(n, "p", "igual"), framed) << n;
    }
}

TEST(Dispatcher, AnEmptyPasswordCarriesTheLastKeyOver) {
    clsEncripta dispatcher;
    for (int n = 0; n <= 8; ++n) {
        dispatcher.Encripta(n, "primeira", "x");
        const QString hex = dispatcher.Encripta(n, "", "carry");
        // After a call with "primeira", an empty password keeps that key for every number except 4
        // and 5. Those two encipher under the empty password itself.
        const QString under = (n == 4 || n == 5) ? QString() : QString("primeira");
        EXPECT_EQ(decipherFresh(n, under, hex), expectedBack(n, "carry")) << n;
    }
}

TEST(Dispatcher, ErrorsPassThrough) {
    clsEncripta dispatcher;
    EXPECT_THROW(dispatcher.Encripta(8, "", "sem chave"), Error) << "Twofish never keyed";
    try {
        // An odd-length hex text sent to number 4 raises SubscriptOutOfRange. The framed classes
        // instead decode such text without an error.
        dispatcher.Desencripta(4, "p", "ABC");
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.number(), errors::SubscriptOutOfRange);
    }
    // Non-hex characters also raise an error for number 4.
    EXPECT_THROW(dispatcher.Desencripta(4, "p", "ZZ"), Error);
}

} // namespace
