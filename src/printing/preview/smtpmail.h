#pragma once
// Sending a message (mailmessage.h) through an SMTP server (libcurl).
// The settings are those of ("ZTrelmo", "Config"): "SMTPServer" (host or
// host:port, port 25 when none is given), "SMTPFrom", and "SMTPLogin" with
// "SMTPPassword" when the server wants a login. The connection must turn to
// TLS (STARTTLS, certificate checked) unless the server is on this machine
// (loopback). The password is never logged nor shown. The server's name is
// looked up by this code, not libcurl's, so that a cancel never waits for a
// name server.

#include "printing/preview/mailmessage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace zp::printing {

struct SmtpSettings {
    QString server; // host, host:port, or [IPv6 address]:port
    QString from;
    QString login; // empty: no login
    QString password;
    bool tlsRequired = true;
    int timeoutSeconds = 60; // for the name, to connect, and for each reply of the server
};

// The settings read from ("ZTrelmo", "Config"); TLS required unless the
// server is a loopback one.
SmtpSettings storedSmtpSettings();

// True when host (with or without a port) names this machine's loopback:
// "localhost", 127.0.0.0/8 or ::1.
bool isLoopbackServer(const QString &server);

enum class MailResult {
    Sent,      // the server accepted the message
    NotSent,   // the server refused it, or its end never left this machine
    Cancelled, // cancelled before the message's end was sent
    // The message's end was sent, but the server's answer never came (it
    // failed, timed out or was cancelled meanwhile): the server may hold the
    // message and deliver it.
    Unconfirmed,
};

struct NameLookupWait;

// Ends a send from another thread (the window's). cancel() shuts the
// transfer's sockets down, which wakes any wait on them at once, and ends
// the wait for the server's name; a socket asked for after it is refused.
// It must outlive the sendMail it is given to.
class MailCancel {
public:
    MailCancel() = default;
    MailCancel(const MailCancel &) = delete;
    MailCancel &operator=(const MailCancel &) = delete;

    void cancel();
    bool cancelled() const { return m_cancelled.load(); }

private:
    friend class SmtpTransfer;
    std::mutex m_mutex;
    std::atomic<bool> m_cancelled{false};
    std::vector<int> m_sockets;               // open, as libcurl uses them
    std::shared_ptr<NameLookupWait> m_lookup; // the name being looked up
};

// Sends the message (buildMailMessage) from settings.from to the
// recipients. Unless Sent, reason says why in Portuguese (the server's
// refusal with its reply and the recipient it refused, why the server could
// not be reached, or that the message may already have been delivered),
// libcurl's own text in brackets after it. Unconfirmed only once the
// message's end went out on a connection the server still held, and never
// when the server ended it and reset it for the message left unread (a
// reset looked for up to half a second after the server's end). It touches
// no window and may run aside; a cancel ends it within a second in every
// phase, the name's lookup and the wait for the server's last answer
// included.
MailResult sendMessage(const SmtpSettings &settings, const QStringList &recipients, const QByteArray &message,
                       QString &reason, MailCancel *cancel = nullptr);

// The message built and sent: sendMessage after buildMailMessage.
MailResult sendMail(const SmtpSettings &settings, const QStringList &recipients, const QString &subject,
                    const QString &body, const Attachment &attachment, QString &reason, MailCancel *cancel = nullptr);

// The name lookup sendMessage uses: 0 with the host's addresses (numeric
// text), else a getaddrinfo error code. It runs on a thread of its own, left
// to end by itself after a cancel or a timeout.
using NameLookup = int (*)(const QByteArray &host, QList<QByteArray> &addresses);
int systemNameLookup(const QByteArray &host, QList<QByteArray> &addresses);
// Tests put a lookup of their own in the system's place; returns the one
// replaced.
NameLookup replaceNameLookup(NameLookup lookup);

} // namespace zp::printing
