#pragma once
// Sending a file as an e-mail attachment through an SMTP server (libcurl).
// The settings are those of ("ZTrelmo", "Config"): "SMTPServer" (host or
// host:port, port 25 when none is given), "SMTPFrom", and "SMTPLogin" with
// "SMTPPassword" when the server wants a login. The connection must turn to
// TLS (STARTTLS, certificate checked) unless the server is on this machine
// (loopback). The password is never logged nor shown.

#include <QString>
#include <QStringList>

#include <atomic>

namespace zp::printing {

struct SmtpSettings {
    QString server; // host, host:port, or [IPv6 address]:port
    QString from;
    QString login; // empty: no login
    QString password;
    bool tlsRequired = true;
    int timeoutSeconds = 60; // to connect, and for each reply of the server
};

// The settings read from ("ZTrelmo", "Config"); TLS required unless the
// server is a loopback one.
SmtpSettings storedSmtpSettings();

// True when host (with or without a port) names this machine's loopback:
// "localhost", 127.0.0.0/8 or ::1.
bool isLoopbackServer(const QString &server);

// The addresses of a recipients text as the contact picker writes it
// ("a@x.pt, b@y.pt"; ";" also separates, "Name <a@x.pt>" gives a@x.pt),
// each once. False when one is not a plain address (printable ASCII, no
// blank, one "@" with text on both sides, at most 254 characters), with *bad
// the offending part; an empty text gives no address and false.
bool parseRecipients(const QString &text, QStringList &addresses, QString *bad = nullptr);

struct Attachment {
    QString path;     // the file to send
    QString fileName; // the name the recipients see
    QByteArray mimeType;
};

enum class MailResult {
    Sent,      // the server accepted the message
    NotSent,   // the server refused it, or it could not be handed over whole
    Cancelled, // cancelled before the message's end was sent
    // The message's end was sent, but the server's answer never came (it
    // failed, timed out or was cancelled meanwhile): the server may hold the
    // message and deliver it.
    Unconfirmed,
};

// Sends one message from settings.from to the recipients with the file
// attached. Unless Sent, reason says why in Portuguese (the server's refusal
// with its reply and the recipient it refused, why the server could not be
// reached, or that the message may already have been delivered), libcurl's
// own text in brackets after it. It touches no window and may run aside;
// once *cancel turns true the transfer ends within a second in every phase,
// the wait for the server's last answer included.
MailResult sendMail(const SmtpSettings &settings, const QStringList &recipients, const QString &subject,
                    const QString &body, const Attachment &attachment, QString &reason,
                    const std::atomic<bool> *cancel = nullptr);

// The text of the To: header for these addresses, folded between addresses
// so that no line passes 78 characters where an address allows it (never
// 998); firstLineUsed is what precedes it on the first line ("To: ").
QByteArray foldedAddressList(const QStringList &addresses, int firstLineUsed);

} // namespace zp::printing
