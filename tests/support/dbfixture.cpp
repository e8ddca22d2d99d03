#include "support/dbfixture.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zp::test {

TempDatabase::TempDatabase(DbPath path) : m_path(path) {}

QString TempDatabase::file() const { return m_folder.file(QStringLiteral("test.db")); }

QString TempDatabase::serverName() const {
    if (m_path == DbPath::Odbc)
        return QStringLiteral("odbc:Driver=SQLite3;Database=") + file();
    return QStringLiteral("sqlite:") + file();
}

db::ConnectionOptions TempDatabase::options() const {
    db::ConnectionOptions o;
    o.server = serverName();
    o.login = QStringLiteral("tester");
    o.connectionTimeout = 10;
    o.commandTimeout = 10;
    return o;
}

db::Connection TempDatabase::open() const {
    db::Connection conn;
    conn.open(options());
    return conn;
}

void TempDatabase::run(const QStringList &statements) const {
    db::Connection conn = open();
    for (const QString &sql : statements)
        conn.execute(sql);
}

void TempDatabase::exec(const QString &sql, const QVariantList &values) const {
    db::Connection conn = open();
    conn.execute(sql, values);
}

QVariant TempDatabase::scalar(const QString &sql, const QVariantList &values) const {
    db::Connection conn = open();
    return conn.scalar(sql, values);
}

// ------------------------------------------------------------ FakeTdsServer

namespace {

void putLe16(QByteArray &out, int v) { out.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); }

void putLe32(QByteArray &out, qint32 v) {
    for (int i = 0; i < 4; ++i)
        out.append(char((quint32(v) >> (8 * i)) & 0xff));
}

QByteArray utf16(const QString &text) {
    QByteArray out;
    for (QChar c : text)
        putLe16(out, c.unicode());
    return out;
}

// A TDS packet: type, status "end of message", big-endian length, spid,
// packet number, window.
QByteArray tdsPacket(char type, const QByteArray &payload) {
    const int length = 8 + int(payload.size());
    QByteArray out;
    out.append(type).append(char(1)).append(char(length >> 8)).append(char(length & 0xff));
    out.append(4, char(0));
    out[6] = char(1);
    return out + payload;
}

// Reads one whole message (its packets up to the last) into body; its type,
// or -1 when the peer went away.
int readTdsPacket(int fd, QByteArray *body = nullptr) {
    QByteArray message;
    for (;;) {
        unsigned char header[8];
        if (::recv(fd, header, sizeof header, MSG_WAITALL) != ssize_t(sizeof header))
            return -1;
        const int length = (header[2] << 8) | header[3];
        QByteArray payload(qMax(0, length - 8), Qt::Uninitialized);
        if (!payload.isEmpty() &&
            ::recv(fd, payload.data(), size_t(payload.size()), MSG_WAITALL) != ssize_t(payload.size()))
            return -1;
        message += payload;
        if (header[1] & 1) {
            if (body)
                *body = message;
            return header[0];
        }
    }
}

// An ERROR token as SQL Server sends it (state 1, server "fake", line 1).
QByteArray errorToken(qint32 number, int severity, const QString &message) {
    QByteArray token;
    putLe32(token, number);
    token.append(char(1)).append(char(severity));
    putLe16(token, int(message.size()));
    token.append(utf16(message));
    token.append(char(4)).append(utf16(QStringLiteral("fake")));
    token.append(char(0));
    putLe32(token, 1);
    QByteArray out;
    out.append(char(0xaa));
    putLe16(out, int(token.size()));
    return out + token;
}

// A DONE token with the given status bits.
QByteArray doneToken(int status) {
    QByteArray out;
    out.append(char(0xfd));
    putLe16(out, status);
    putLe16(out, 0);
    out.append(8, char(0));
    return out;
}

// A text field of a login record: offset and length in characters at pos.
QString loginField(const QByteArray &login, int pos, bool scrambled = false) {
    if (login.size() < pos + 4)
        return QString();
    const auto u16 = [&](int at) { return int(quint8(login[at])) | (int(quint8(login[at + 1])) << 8); };
    const int offset = u16(pos);
    const int length = u16(pos + 2);
    if (login.size() < offset + 2 * length)
        return QString();
    QByteArray bytes = login.mid(offset, 2 * length);
    if (scrambled) // the password: each byte nibble-swapped and XORed with 0xA5
        for (char &b : bytes) {
            const quint8 x = quint8(b) ^ 0xa5;
            b = char(((x & 0x0f) << 4) | (x >> 4));
        }
    QString text;
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8))));
    return text;
}

bool sendAll(int fd, const QByteArray &bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

} // namespace

FakeTdsServer::FakeTdsServer(Logins logins) : m_logins(logins) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_fd, 8) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return;
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { serve(); });
}

FakeTdsServer::~FakeTdsServer() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

FakeTdsServer::Login FakeTdsServer::lastLogin() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_last;
}

void FakeTdsServer::serve() {
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int client = ::accept(m_fd, nullptr, nullptr);
        if (client < 0)
            continue;
        // A held connection may idle between statements; a rejected one ends at once.
        timeval limit{m_logins == Logins::Rejected ? 5 : 20, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        answer(client);
        ::close(client);
    }
}

void FakeTdsServer::answer(int client) {
    if (readTdsPacket(client) != 0x12) // pre-login
        return;
    // Pre-login answer: VERSION (6 bytes) and ENCRYPTION "not supported".
    QByteArray options;
    const int first = 2 * 5 + 1;
    options.append(char(0)).append(char(0)).append(char(first)).append(char(0)).append(char(6));
    options.append(char(1)).append(char(0)).append(char(first + 6)).append(char(0)).append(char(1));
    options.append(char(0xff));
    options.append(QByteArray::fromHex("0b0000000000"));
    options.append(char(2));
    if (!sendAll(client, tdsPacket(0x04, options)))
        return;
    QByteArray login;
    if (readTdsPacket(client, &login) != 0x10) // login
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_last = {loginField(login, 40), loginField(login, 44, true), loginField(login, 68)};
    }
    if (m_logins != Logins::Rejected) {
        // LOGINACK (interface 1, TDS 7.3, the product's name and version), DONE.
        QByteArray ack;
        ack.append(char(1)).append(QByteArray::fromHex("730b0003"));
        const QString product = QStringLiteral("Microsoft SQL Server");
        ack.append(char(product.size())).append(utf16(product));
        ack.append(QByteArray::fromHex("0b000000"));
        QByteArray reply;
        reply.append(char(0xad));
        putLe16(reply, int(ack.size()));
        reply.append(ack).append(doneToken(0));
        if (!sendAll(client, tdsPacket(0x04, reply)))
            return;
        const QByteArray silent = utf16(QStringLiteral("waitfor"));
        const QByteArray missing = utf16(QStringLiteral("NaoExiste"));
        const QByteArray syntax = utf16(QStringLiteral("selec "));
        QByteArray request;
        for (int type; (type = readTdsPacket(client, &request)) >= 0;) {
            if (type == 0x06) { // cancel: acknowledged
                sendAll(client, tdsPacket(0x04, doneToken(0x20)));
            } else if (m_logins == Logins::AcceptedThenSilent || request.contains(silent)) {
                ++m_unanswered;
            } else if (request.contains(missing)) {
                sendAll(client,
                        tdsPacket(0x04, errorToken(208, 16, QStringLiteral("Invalid object name 'NaoExiste'.")) +
                                            doneToken(2)));
            } else if (request.contains(syntax)) {
                sendAll(client, tdsPacket(0x04, errorToken(102, 15, QStringLiteral("Incorrect syntax near 'selec'.")) +
                                                    doneToken(2)));
            } else {
                sendAll(client, tdsPacket(0x04, doneToken(0)));
            }
        }
        return;
    }
    // ERROR 18456, then DONE with the error bit.
    const QByteArray reply = errorToken(18456, 14, QStringLiteral("Login failed for user 'sa'.")) + doneToken(2);
    ++m_rejected; // before the answer, so the driver never sees it first
    sendAll(client, tdsPacket(0x04, reply));
    char rest[64];
    ::recv(client, rest, sizeof rest, 0); // until the driver hangs up
}

} // namespace zp::test
