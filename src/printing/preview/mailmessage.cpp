/*
 * Builds a complete multipart/mixed mail with CR LF line ends: a base64 UTF-8 text part, then one
 * base64 attachment read from disk with a 64 MB cap. parseRecipients splits and checks the To
 * list, foldedAddressList folds it onto lines, and encodedHeader encodes a non-ASCII subject. On
 * failure, buildMailMessage returns false with a user-facing reason and leaves message unchanged.
 */
#include "printing/preview/mailmessage.h"

#include "platform/fs/files.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <utility>

namespace zp::printing {

namespace {

constexpr qint64 kAttachmentLimit = 64 * 1024 * 1024;

// The longest address a server takes (a path of 256 with its brackets).
constexpr qsizetype kAddressLimit = 254;

// A header value: as it is when plain ASCII, else encoded words of at most
// 75 characters, folded.
QByteArray encodedHeader(const QString &text) {
    // Control characters become spaces first, so a subject cannot break the header into lines.
    const QString clean = headerText(text);
    bool ascii = true;
    for (QChar c : clean)
        ascii = ascii && c.unicode() < 0x7f;
    // Plain ASCII of up to 900 characters is sent as is; longer or non-ASCII text is encoded.
    if (ascii && clean.size() <= 900)
        return clean.toLatin1();
    QByteArray out;
    qsizetype i = 0;
    while (i < clean.size()) {
        // Ten UTF-16 units are at most 30 UTF-8 bytes, or 40 base64 characters, so each word stays
        // near 52 characters.
        qsizetype n = std::min<qsizetype>(10, clean.size() - i);
        // If the tenth unit is a high surrogate, the chunk takes nine, so the pair is never split
        // across words.
        if (i + n < clean.size() && clean.at(i + n - 1).isHighSurrogate())
            --n;
        // Each word after the first goes on a continuation line that starts with a space.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + clean.mid(i, n).toUtf8().toBase64() + "?=";
        i += n;
    }
    return out;
}

QByteArray foldedBase64(const QByteArray &bytes) {
    const QByteArray b64 = bytes.toBase64();
    QByteArray out;
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    // Every line, the last one included, ends with CR LF, so the boundary that follows starts on
    // its own line.
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

QByteArray randomToken() {
    QByteArray token;
    for (int i = 0; i < 4; ++i)
        token += QByteArray::number(QRandomGenerator::system()->generate(), 36);
    return token;
}

QByteArray asciiFileName(const QString &name) {
    QByteArray out;
    for (QChar c : name)
        out += (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != QLatin1Char('"') && c != QLatin1Char('\\'))
                   ? char(c.unicode())
                   : '_';
    return out;
}

bool readAttachment(const Attachment &attachment, QByteArray &content, QString &reason) {
    QString readError;
    switch (fs::readFile(attachment.path, kAttachmentLimit, content, &readError)) {
    case fs::ReadResult::Read: return true;
    case fs::ReadResult::TooLarge:
        reason = QStringLiteral("O ficheiro tem mais de %1 MB e não pode ser enviado por e-mail.")
                     .arg(kAttachmentLimit / (1024 * 1024));
        return false;
    case fs::ReadResult::Failed:
        reason = QStringLiteral("Não foi possível ler o ficheiro a enviar: %1").arg(readError);
        return false;
    }
    // Reached only for a result value the switch does not list.
    return false;
}

} // namespace

bool isPlainAddress(const QString &address) {
    static const QString forbidden = QStringLiteral("<>()[]\\,;:\"");
    // Exactly one '@', and at most 254 characters.
    if (address.size() > kAddressLimit || address.count(QLatin1Char('@')) != 1)
        return false;
    for (QChar c : address)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || forbidden.contains(c))
            return false;
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // Both sides of the '@' must be non-empty, so "@x" and "x@" fail.
    return at > 0 && at < address.size() - 1;
}

QString headerText(const QString &text) {
    QString out = text;
    for (QChar &c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    return out;
}

bool parseRecipients(const QString &text, QStringList &addresses, QString *bad) {
    addresses.clear();
    QSet<QString> seen; // lower case: an address once, whatever its case
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString &part : text.split(separators)) {
        QString address = part.trimmed();
        if (address.isEmpty())
            continue;
        const qsizetype open = address.lastIndexOf(QLatin1Char('<'));
        if (open >= 0 && address.endsWith(QLatin1Char('>')))
            address = address.mid(open + 1, address.size() - open - 2).trimmed();
        // One bad part rejects the whole list, and the list is cleared.
        if (!isPlainAddress(address)) {
            if (bad)
                *bad = headerText(part.trimmed());
            addresses.clear();
            return false;
        }
        // Addresses are deduplicated without regard to case; the first spelling is kept.
        if (!seen.contains(address.toLower())) {
            seen.insert(address.toLower());
            addresses << address;
        }
    }
    if (bad)
        bad->clear();
    // Text that holds only separators or blanks returns false with no bad part.
    return !addresses.isEmpty();
}

QByteArray foldedAddressList(const QStringList &addresses, int firstLineUsed) {
    constexpr qsizetype kLine = 78;
    QByteArray out;
    qsizetype used = firstLineUsed;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const QByteArray piece = addresses.at(i).toLatin1() + (i + 1 < addresses.size() ? "," : "");
        if (i > 0) {
            // From 70 used, a 10-character piece needs 81 columns, which is over 78. The line
            // breaks, and the space starts the new line, leaving 11 used. A single long address is
            // never split.
            if (used + 1 + piece.size() > kLine) {
                out += "\r\n";
                used = 0;
            }
            out += ' ';
            ++used;
        }
        out += piece;
        used += piece.size();
    }
    return out;
}

bool buildMailMessage(const QString &from, const QStringList &recipients, const QString &subject, const QString &body,
                      const Attachment &attachment, QByteArray &message, QString &reason) {
    QByteArray content;
    if (!readAttachment(attachment, content, reason))
        return false;
    const QByteArray boundary = "=_zp_" + randomToken();
    // Without an '@', indexOf returns -1 and the whole sender becomes the domain.
    const QByteArray domain = from.mid(from.indexOf(QLatin1Char('@')) + 1).toLatin1();
    QByteArray m;
    m += "From: " + from.toLatin1() + "\r\n";
    m += "To: " + foldedAddressList(recipients, 4) + "\r\n";
    m += "Subject: " + encodedHeader(subject) + "\r\n";
    m += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    m += "Message-ID: <" + randomToken() + "@" + domain + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    // The empty line ends the headers.
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    m += foldedBase64(body.toUtf8());
    m += "--" + boundary + "\r\n";
    const QByteArray fallback = asciiFileName(attachment.fileName);
    m += "Content-Type: " + attachment.mimeType + "; name=\"" + fallback + "\"\r\n";
    // Clients that read filename* get the UTF-8 name percent-encoded; the others use the ASCII
    // fallback.
    m += "Content-Disposition: attachment; filename=\"" + fallback + "\"; filename*=UTF-8''" +
         attachment.fileName.toUtf8().toPercentEncoding() + "\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n";
    m += foldedBase64(content);
    // The closing boundary carries the trailing "--".
    m += "--" + boundary + "--\r\n";
    message = std::move(m);
    return true;
}

} // namespace zp::printing
