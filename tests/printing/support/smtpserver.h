#pragma once
// A small SMTP server on 127.0.0.1 for tests, on a thread of its own: it
// takes messages whole (dot-stuffing undone), or refuses a recipient, the
// message or the login with a reply of its own, or stays silent after
// accepting the connection, or takes a message whole and never answers its
// end, or closes the connection inside the message (at once after its 354
// reply, or once it has read 200 bytes of it), or ends the connection after
// its 354 without reading the message (a moment later, or once the message
// and its end wait unread, closing 50 ms after ending it), or takes the
// message and its end and closes without answering. Without STARTTLS.

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace zp::printing::testing {

class SmtpTestServer {
public:
    enum class Behaviour {
        Accept,
        RefuseRecipient,
        RefuseMessage,
        Silent,
        SilentAfterMessage,
        CloseAfterDataReply,
        CloseInsideMessage,
        CloseMomentAfterDataReply,
        CloseWithMessageUnread,
        CloseAfterTakingMessage,
    };
    struct Received {
        QByteArray from;
        QList<QByteArray> recipients;
        QByteArray data;
    };

    explicit SmtpTestServer(Behaviour behaviour = Behaviour::Accept, QByteArray login = QByteArray(),
                            QByteArray password = QByteArray());
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer &) = delete;
    SmtpTestServer &operator=(const SmtpTestServer &) = delete;

    // "127.0.0.1:<port>", as the SMTPServer setting names it.
    QString address() const;
    int port() const { return m_port; }

    // The replies it gives for refusals.
    static const QByteArray kRecipientRefused;
    static const QByteArray kMessageRefused;
    static const QByteArray kLoginRefused;

    // RefuseRecipient refuses that address only (every one by default).
    void refuseOnly(const QByteArray &address);

    // The messages taken (SilentAfterMessage: taken, never answered).
    std::vector<Received> messages() const;
    // Every command line received (AUTH data lines included).
    QList<QByteArray> commands() const;

private:
    void run();
    void serve(int fd);

    Behaviour m_behaviour;
    QByteArray m_login, m_password;
    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<Received> m_messages;
    QList<QByteArray> m_commands;
    QByteArray m_refusedOnly;
    std::thread m_thread;
};

// A loopback port where nothing listens.
int closedLoopbackPort();

// The attachment of a MIME message whose part has that content type,
// base64-decoded; empty when there is none.
QByteArray mimeAttachment(const QByteArray &message, const QByteArray &contentType);

// A header's value (first occurrence, unfolded).
QByteArray mimeHeader(const QByteArray &message, const QByteArray &name);

} // namespace zp::printing::testing
