/*
 * Converts between QString and one-byte Windows-1252 text. It uses two tables that Qt's decoder
 * fills once, on first use: one maps each byte to a character for decoding, the other maps each
 * character to a byte for encoding.
 */
#include "platform/ansi.h"

#include <QHash>
#include <QStringDecoder>
#include <array>

namespace zp::ansi {

namespace {

// The code page's 256 characters, taken once from Qt's converter.
struct CodePage {
    std::array<char16_t, 256> toChar{};
    QHash<char16_t, char> toByte;

    CodePage() {
        QStringDecoder decoder("windows-1252");
        for (int b = 0; b < 256; ++b) {
            const QString c = decoder(QByteArray(1, char(b)));
            // If Qt has no decoder for the code page, or a byte decodes to more or fewer than one
            // character, the byte stands for the code point of its own value; for example, byte
            // 0xE9 becomes U+00E9.
            const char16_t u = (decoder.isValid() && c.size() == 1) ? c.at(0).unicode() : char16_t(b);
            toChar[b] = u;
            // If two bytes decode to the same character, the later byte replaces the earlier one
            // in the encoding table.
            toByte.insert(u, char(b));
        }
    }
};

const CodePage &codePage() {
    static const CodePage page;
    return page;
}

} // namespace

QByteArray fromUnicode(const QString &text) {
    const CodePage &page = codePage();
    QByteArray out;
    out.resize(text.size());
    char *dst = out.data();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // ASCII passes through without a lookup. Any character with no byte becomes '?', so the
        // output has exactly one byte per UTF-16 unit, and a surrogate pair gives two '?'.
        if (u < 0x80) {
            *dst++ = char(u);
        } else {
            auto it = page.toByte.constFind(u);
            *dst++ = it == page.toByte.constEnd() ? '?' : *it;
        }
    }
    return out;
}

QString toUnicode(const QByteArray &bytes) {
    const CodePage &page = codePage();
    QString out;
    out.resize(bytes.size());
    QChar *dst = out.data();
    for (char b : bytes)
        *dst++ = QChar(page.toChar[static_cast<unsigned char>(b)]);
    return out;
}

} // namespace zp::ansi
