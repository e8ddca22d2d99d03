#pragma once
// The e-mail message of a file sent by mail, as it goes to the server: the
// recipients checked, the headers (From, To folded between addresses,
// Subject as encoded words when not plain ASCII, Date, Message-ID) and a
// multipart/mixed body of a UTF-8 text and the file in base64, lines of 76
// characters, every line ended by CRLF. No header carries a control
// character of the user's texts. Sending it is smtpmail.h's part.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zp::printing {

struct Attachment {
    QString path;     // the file to send
    QString fileName; // the name the recipients see
    QByteArray mimeType;
};

// The addresses of a recipients text as the contact picker writes it
// ("a@x.pt, b@y.pt"; ";" also separates, "Name <a@x.pt>" gives a@x.pt),
// each once. False when one is not a plain address (printable ASCII, no
// blank, one "@" with text on both sides, at most 254 characters), with *bad
// the offending part; an empty text gives no address and false.
bool parseRecipients(const QString &text, QStringList &addresses, QString *bad = nullptr);

// True for a plain address as parseRecipients takes it.
bool isPlainAddress(const QString &address);

// The text with every control character made a blank, fit for a header or a
// line of a message box.
QString headerText(const QString &text);

// The text of the To: header for these addresses, folded between addresses
// so that no line passes 78 characters where an address allows it (never
// 998); firstLineUsed is what precedes it on the first line ("To: ").
QByteArray foldedAddressList(const QStringList &addresses, int firstLineUsed);

// The whole message from `from` to the recipients with the file attached,
// ready for the server (before dot-stuffing). False with the reason, in
// Portuguese, when the file cannot be read or passes 64 MiB.
bool buildMailMessage(const QString &from, const QStringList &recipients, const QString &subject, const QString &body,
                      const Attachment &attachment, QByteArray &message, QString &reason);

} // namespace zp::printing
