/*
 * Checks the conversion between Unicode text and a single-byte code page in both directions. Every
 * one of the 256 byte values must survive a trip to text and back, Portuguese accented letters and
 * the code page's special characters must map to their single bytes and back, the empty string
 * maps to empty bytes, and characters the code page can't hold become "?" on the way out.
 */
#include "platform/ansi.h"

#include <gtest/gtest.h>

namespace {

TEST(Ansi, EveryByteRoundTrips) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = zp::ansi::toUnicode(all);
    // Each byte maps to exactly one character, so 256 bytes give 256 characters before the trip
    // back.
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(zp::ansi::fromUnicode(text), all);
}

TEST(Ansi, PortugueseTextAndCodePageSpecials) {
    struct Case {
        const char *utf8;
        QByteArray bytes;
    } cases[] = {
        {"Ligação", QByteArray("Liga\xe7\xe3o")},
        {"ATENÇÃO", QByteArray("ATEN\xc7\xc3O")},
        {"€", QByteArray("\x80")},
        {"“x”", QByteArray("\x93x\x94")},
        {"", QByteArray()},
    };
    for (const auto &c : cases) {
        const QString s = QString::fromUtf8(c.utf8);
        EXPECT_EQ(zp::ansi::fromUnicode(s), c.bytes) << c.utf8;
        EXPECT_EQ(zp::ansi::toUnicode(c.bytes), s) << c.utf8;
    }
}

TEST(Ansi, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    EXPECT_EQ(zp::ansi::fromUnicode(QString::fromUtf8("a\u4e00b\u0394")), QByteArray("a?b?"));
}

} // namespace
