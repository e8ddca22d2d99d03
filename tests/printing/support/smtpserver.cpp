/*
 * Runs a loopback SMTP server for tests on one background thread, plus helpers that find a port
 * nothing listens on and pull a header or a base64 attachment out of a received MIME message. The
 * constructor binds, listens, opens a wake pipe and starts run(), which accepts one connection at
 * a time and hands it to serve(). serve() reads CRLF lines through LineReader, records each one
 * and answers according to m_behaviour, storing taken messages. The destructor sets m_stop and
 * writes a byte to the pipe so every blocking poll returns, then joins the thread and closes the
 * descriptors. m_mutex guards m_commands, m_messages and m_refusedOnly, which the test thread
 * reads or sets while the server thread runs.
 */
#include "printing/support/smtpserver.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zp::printing::testing {

// serve() sends these three lines exactly as they are, so tests can compare the error a client
// reports against them.
const QByteArray SmtpTestServer::kRecipientRefused = "550 5.1.1 Caixa de correio desconhecida";
const QByteArray SmtpTestServer::kMessageRefused = "554 5.7.1 Mensagem recusada pelo filtro";
const QByteArray SmtpTestServer::kLoginRefused = "535 5.7.8 Credenciais recusadas";

namespace {

int loopbackSocket(int &port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // fd is checked first so bind and getsockname never run on a failed socket.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    // sin_port is in network byte order; ntohs turns it into the plain number.
    port = ntohs(address.sin_port);
    return fd;
}

// Reads lines from a connection until the server stops.
class LineReader {
public:
    // wake is the read end of the server's pipe; once a byte is there, readLine gives up.
    LineReader(int fd, int wake) : m_fd(fd), m_wake(wake) {}
    // Returns one line without its CRLF and keeps whatever follows it buffered for the next call;
    // e.g. a buffer "EHLO a\r\nMAIL" yields "EHLO a" and keeps "MAIL". Returns false when poll
    // fails, the wake pipe is readable, or read reports end or error; a bare LF never ends a line.
    bool readLine(QByteArray &line) {
        for (;;) {
            const qsizetype end = m_buffer.indexOf("\r\n");
            if (end >= 0) {
                line = m_buffer.left(end);
                m_buffer.remove(0, end + 2);
                return true;
            }
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
            // No timeout; a readable wake pipe wins even when data is also waiting.
            if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN))
                return false;
            char chunk[65536];
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            // A partial line stays buffered until its CRLF arrives.
            m_buffer.append(chunk, n);
        }
    }

private:
    int m_fd, m_wake;
    QByteArray m_buffer;
};

// Sends reply plus CRLF, looping because write may take only part of it; on an error or a zero
// write it just stops, so a client that went away does not end the session here.
void say(int fd, const QByteArray &reply) {
    const QByteArray line = reply + "\r\n";
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

// Waits, without reading, until what the connection holds unread ends with
// the message's end; false when it does not within 5 seconds or the server
// stops.
bool waitForUnreadEnd(int fd, int wake) {
    // The peek sees at most the first 1 MiB of what waits unread, so the end marker is found only
    // when the whole message fits in it.
    QByteArray unread(1 << 20, Qt::Uninitialized);
    // Each round either waits 1 ms in poll when nothing has arrived, or sleeps 1 ms after a peek
    // without the end, so 5000 rounds come to roughly 5 seconds.
    for (int waited = 0; waited < 5000; ++waited) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(fds, 2, 1) < 0 || (fds[1].revents & POLLIN))
            return false;
        // MSG_PEEK leaves the bytes in the socket so they are still unread at the close;
        // MSG_DONTWAIT makes recv return -1 instead of blocking when nothing is there, and the
        // loop goes on.
        const ssize_t n = ::recv(fd, unread.data(), size_t(unread.size()), MSG_PEEK | MSG_DONTWAIT);
        // 0 means the peer closed its side.
        if (n == 0)
            return false;
        if (n > 0 && QByteArrayView(unread.constData(), n).endsWith("\r\n.\r\n"))
            return true;
        if (n > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Returns the text between the first open and the last close character; e.g. "MAIL FROM:<a@b>
// SIZE=9" with '<' and '>' gives "a@b". When either is missing or close comes first, the whole
// line comes back.
QByteArray between(const QByteArray &line, char open, char close) {
    const qsizetype a = line.indexOf(open), b = line.lastIndexOf(close);
    return a >= 0 && b > a ? line.mid(a + 1, b - a - 1) : line;
}

} // namespace

// On any setup failure no thread starts and the destructor has nothing to join; m_port may already
// hold the bound port.
SmtpTestServer::SmtpTestServer(Behaviour behaviour, QByteArray login, QByteArray password)
    : m_behaviour(behaviour), m_login(std::move(login)), m_password(std::move(password)) {
    m_listen = loopbackSocket(m_port);
    if (m_listen < 0 || ::listen(m_listen, 4) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0)
        return;
    m_thread = std::thread([this] { run(); });
}

// The order matters: m_stop and the wake byte make run(), LineReader and waitForUnreadEnd return,
// the join waits for that, and only then are the descriptors the thread polls closed.
SmtpTestServer::~SmtpTestServer() {
    m_stop = true;
    if (m_wake[1] >= 0) {
        // The byte is never read, so the pipe stays readable and every later poll on it returns at
        // once.
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], "x", 1);
    }
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

QString SmtpTestServer::address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

// Returns a copy taken under the lock, so the test can read while the server thread appends.
std::vector<SmtpTestServer::Received> SmtpTestServer::messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

// While the address is empty, which it is until this is called, RefuseRecipient refuses every
// RCPT.
void SmtpTestServer::refuseOnly(const QByteArray &address) {
    std::lock_guard lock(m_mutex);
    m_refusedOnly = address;
}

QList<QByteArray> SmtpTestServer::commands() const {
    std::lock_guard lock(m_mutex);
    return m_commands;
}

// Serves connections one after another; another client waits in the listen backlog of 4 until the
// current serve() returns. A failed poll or a readable wake pipe ends the thread.
void SmtpTestServer::run() {
    while (!m_stop) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN))
            return;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept goes back to polling.
        if (fd < 0)
            continue;
        serve(fd);
        ::close(fd);
    }
}

// Handles one connection until QUIT, until the peer closes or the server wakes, or until a
// behaviour ends it early; run() then closes fd. Under Silent everything is read and dropped,
// without even the 220 greeting.
void SmtpTestServer::serve(int fd) {
    LineReader in(fd, m_wake[0]);
    QByteArray line;
    if (m_behaviour == Behaviour::Silent) {
        while (in.readLine(line)) {
        }
        return;
    }
    say(fd, "220 teste.local ESMTP");
    // With no login configured, MAIL is allowed without AUTH; a failed AUTH later sets
    // authenticated back to false.
    bool authenticated = m_login.isEmpty();
    Received current;
    auto record = [this](const QByteArray &l) {
        std::lock_guard lock(m_mutex);
        m_commands << l;
    };
    auto checkLogin = [&](const QByteArray &user, const QByteArray &password) {
        authenticated = user == m_login && password == m_password;
        say(fd, authenticated ? QByteArray("235 2.7.0 Autenticado") : kLoginRefused);
    };
    while (in.readLine(line)) {
        record(line);
        // The verb is the text before the first space, upper-cased, so "mail from:<a>" counts as
        // MAIL; a line without a space is its own verb.
        const QByteArray verb = line.left(line.indexOf(' ') < 0 ? line.size() : line.indexOf(' ')).toUpper();
        if (verb == "EHLO") {
            say(fd, "250-teste.local");
            // AUTH is announced only when a login is set; the "250-" lines continue the reply and
            // the "250 " line ends it.
            if (!m_login.isEmpty())
                say(fd, "250-AUTH PLAIN LOGIN");
            say(fd, "250 8BITMIME");
        } else if (verb == "HELO" || verb == "NOOP") {
            say(fd, "250 OK");
        } else if (verb == "RSET") {
            current = Received{};
            say(fd, "250 OK");
        } else if (verb == "AUTH") {
            const QList<QByteArray> words = line.split(' ');
            if (words.value(1).toUpper() == "PLAIN") {
                // The initial response is taken from the command line or, when absent, from the
                // line after an empty 334. Decoded it is authzid, NUL, user, NUL, password, so
                // parts 1 and 2 are the user and password; value() gives empty ones when parts are
                // missing.
                QByteArray response = words.value(2);
                if (response.isEmpty()) {
                    say(fd, "334 ");
                    if (!in.readLine(response))
                        return;
                    record(response);
                }
                const QList<QByteArray> parts = QByteArray::fromBase64(response).split('\0');
                checkLogin(parts.value(1), parts.value(2));
            } else if (words.value(1).toUpper() == "LOGIN") {
                QByteArray user, password;
                // LOGIN sends two fixed challenges and reads the user, then the password, each as
                // its own base64 line.
                say(fd, "334 VXNlcm5hbWU6");
                if (!in.readLine(user))
                    return;
                record(user);
                say(fd, "334 UGFzc3dvcmQ6");
                if (!in.readLine(password))
                    return;
                record(password);
                checkLogin(QByteArray::fromBase64(user), QByteArray::fromBase64(password));
            } else {
                say(fd, "504 5.5.4 Mecanismo desconhecido");
            }
        } else if (verb == "MAIL") {
            if (!authenticated) {
                say(fd, "530 5.7.0 Autenticacao necessaria");
                // continue keeps the envelope as it was and waits for the next line.
                continue;
            }
            // A new MAIL starts a fresh envelope and drops recipients collected earlier.
            current = Received{};
            current.from = between(line, '<', '>');
            say(fd, "250 2.1.0 OK");
        } else if (verb == "RCPT") {
            // Under RefuseRecipient a recipient is refused when m_refusedOnly is empty or equals
            // its address, and a refused one never joins current.recipients. m_refusedOnly is read
            // under the lock because refuseOnly runs on the test thread.
            bool refused = m_behaviour == Behaviour::RefuseRecipient;
            {
                std::lock_guard lock(m_mutex);
                refused = refused && (m_refusedOnly.isEmpty() || between(line, '<', '>') == m_refusedOnly);
            }
            if (refused) {
                say(fd, kRecipientRefused);
                continue;
            }
            current.recipients << between(line, '<', '>');
            say(fd, "250 2.1.5 OK");
        } else if (verb == "DATA") {
            say(fd, "354 Termine com <CRLF>.<CRLF>");
            // Returns right after the 354, and run() closes the socket while the client may be
            // sending.
            if (m_behaviour == Behaviour::CloseAfterDataReply)
                return;
            // Ends the connection with what was sent unread: the close that
            // follows makes the system answer with a reset.
            if (m_behaviour == Behaviour::CloseMomentAfterDataReply) {
                // The 30 ms gives the client time to start sending, so there are unread bytes when
                // the socket goes.
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                ::shutdown(fd, SHUT_RDWR);
                return;
            }
            if (m_behaviour == Behaviour::CloseWithMessageUnread) {
                // The write side is shut only once the whole message and its end wait unread; the
                // 50 ms keeps the socket open before run() closes it. When the wait fails, serve()
                // just returns.
                if (waitForUnreadEnd(fd, m_wake[0])) {
                    ::shutdown(fd, SHUT_WR);
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                return;
            }
            if (m_behaviour == Behaviour::CloseInsideMessage) {
                // The client waits for the 354: nothing of the message is
                // read ahead. What is left unread makes the close a reset.
                char head[200];
                qsizetype got = 0;
                // Reads raw, past LineReader, until 200 bytes are in or read returns 0 or less.
                for (ssize_t n = 1; got < qsizetype(sizeof head) && n > 0; got += n)
                    n = ::read(fd, head + got, sizeof head - size_t(got));
                return;
            }
            QByteArray data;
            // Lines are gathered up to a lone "." and dot-stuffing is undone, so "..x" is stored
            // as ".x"; each stored line gets its CRLF back. If the peer closes first, what came so
            // far is used.
            while (in.readLine(line) && line != ".")
                data += (line.startsWith('.') ? line.mid(1) : line) + "\r\n";
            // The whole message is read before the refusal, so later commands are still read as
            // commands; nothing is stored.
            if (m_behaviour == Behaviour::RefuseMessage) {
                say(fd, kMessageRefused);
                continue;
            }
            // The message is stored before any reply, so messages() already holds it under
            // CloseAfterTakingMessage and SilentAfterMessage.
            current.data = data;
            {
                std::lock_guard lock(m_mutex);
                m_messages.push_back(current);
            }
            if (m_behaviour == Behaviour::CloseAfterTakingMessage) {
                ::shutdown(fd, SHUT_RDWR);
                return;
            }
            // Reads and drops the rest until the peer closes or the server wakes, never sending
            // the 250.
            if (m_behaviour == Behaviour::SilentAfterMessage) {
                while (in.readLine(line)) {
                }
                return;
            }
            say(fd, "250 2.0.0 Aceite");
        } else if (verb == "QUIT") {
            say(fd, "221 2.0.0 Adeus");
            return;
        } else {
            // Any other verb gets 502 and the session continues.
            say(fd, "502 5.5.2 Comando desconhecido");
        }
    }
}

// When loopbackSocket fails, port stays 0 and 0 is returned.
int closedLoopbackPort() {
    int port = 0;
    const int fd = loopbackSocket(port);
    if (fd >= 0)
        ::close(fd); // bound, never listened: the port refuses connections
    return port;
}

// Searches only the head before the first blank line, or the whole message when there is none.
// Names match ignoring case and must be followed right by ':'. Splitting on LF and trimming drops
// the CRs, and continuation lines that start with a space or tab are joined with one space; e.g.
// "Content-Type: multipart/mixed;" then "\tboundary=\"b\"" gives "multipart/mixed;
// boundary=\"b\"".
QByteArray mimeHeader(const QByteArray &message, const QByteArray &name) {
    const QByteArray head = message.left(message.indexOf("\r\n\r\n"));
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (!line.toLower().startsWith(name.toLower() + ':'))
            continue;
        QByteArray value = line.mid(name.size() + 1).trimmed();
        while (i + 1 < lines.size() && (lines.at(i + 1).startsWith(' ') || lines.at(i + 1).startsWith('\t')))
            value += ' ' + lines.at(++i).trimmed();
        return value;
    }
    return QByteArray();
}

// Takes the boundary from the message's own Content-Type, then walks the parts, each starting
// after a "--boundary" CRLF line. The first part whose Content-Type starts with contentType has
// its body, after its blank line, freed of CRLFs and base64-decoded. Empty when there is no quoted
// boundary or no matching part.
QByteArray mimeAttachment(const QByteArray &message, const QByteArray &contentType) {
    const QByteArray type = mimeHeader(message, "Content-Type");
    const qsizetype b = type.indexOf("boundary=\"");
    if (b < 0)
        return QByteArray();
    // 10 is the length of boundary=" ; e.g. boundary="abc" gives "--abc".
    const QByteArray boundary = "--" + type.mid(b + 10, type.indexOf('"', b + 10) - b - 10);
    const QByteArray &joined = message;
    qsizetype at = 0;
    // The closing "--abc--" line does not match "--abc" followed by CRLF, so no part starts there.
    while ((at = joined.indexOf(boundary + "\r\n", at)) >= 0) {
        at += boundary.size() + 2;
        const qsizetype end = joined.indexOf(boundary, at);
        // A part runs to the next boundary marker, or to the end of the message.
        const QByteArray part = joined.mid(at, end < 0 ? -1 : end - at);
        if (!mimeHeader(part, "Content-Type").startsWith(contentType))
            continue;
        const QByteArray encoded = part.mid(part.indexOf("\r\n\r\n") + 4);
        return QByteArray::fromBase64(QByteArray(encoded).replace("\r\n", ""), QByteArray::AbortOnBase64DecodingErrors);
    }
    return QByteArray();
}

} // namespace zp::printing::testing
