#include "printing/preview/smtpmail.h"

#include "platform/core/log.h"
#include "platform/error.h"
#include "platform/ui/settings.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <curl/curl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace zp::printing {

namespace {

struct Endpoint {
    QString host;
    int port = 25;
    bool ipv6 = false;
};

// host, host:port, [v6]:port or a bare IPv6 address; false when malformed.
bool parseServer(const QString &server, Endpoint &out) {
    const QString s = server.trimmed();
    QString portText;
    if (s.startsWith(QLatin1Char('['))) {
        const qsizetype close = s.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        out.host = s.mid(1, close - 1);
        const QString rest = s.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            portText = rest.mid(1);
        }
    } else if (s.count(QLatin1Char(':')) > 1) {
        out.host = s;
    } else {
        const qsizetype colon = s.indexOf(QLatin1Char(':'));
        out.host = colon < 0 ? s : s.left(colon);
        if (colon >= 0)
            portText = s.mid(colon + 1);
    }
    if (!portText.isNull()) {
        bool ok = false;
        out.port = portText.toInt(&ok);
        if (!ok || out.port < 1 || out.port > 65535)
            return false;
    }
    if (out.host.isEmpty())
        return false;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, out.host.toLatin1().constData(), &v6) == 1) {
        out.ipv6 = true;
        return true;
    }
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9._-]*[A-Za-z0-9])?$"));
    return name.match(out.host).hasMatch();
}

bool loopbackHost(const QString &host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray latin = host.toLatin1();
    in_addr v4{};
    if (::inet_pton(AF_INET, latin.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, latin.constData(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

// The EHLO name: this machine's host name where it is a plain name.
QByteArray ehloName() {
    const QString host = QSysInfo::machineHostName();
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    return name.match(host).hasMatch() ? host.toLatin1() : QByteArray("localhost");
}

// The message as libcurl hands it out, and how much of it, dot-stuffed, went
// out on the connection.
struct Upload {
    const QByteArray *data = nullptr;
    qsizetype position = 0;
    qint64 stuffedSize = 0; // the message's bytes once a "." begins every line that began with one
    qint64 written = 0;     // of those, written to the connection
    bool wholeWritten() const { return data && written >= stuffedSize; }
};

qint64 dotStuffedSize(const QByteArray &message) {
    return message.size() + message.count("\r\n.") + (message.startsWith('.') ? 1 : 0);
}

size_t readUpload(char *buffer, size_t size, size_t count, void *user) {
    auto *upload = static_cast<Upload *>(user);
    const qsizetype n = std::min<qsizetype>(qsizetype(size * count), upload->data->size() - upload->position);
    std::memcpy(buffer, upload->data->constData() + upload->position, size_t(n));
    upload->position += n;
    return size_t(n);
}

// True unless the server has closed or reset the connection: what is
// written to it after is never read.
bool serverHoldsConnection(CURL *curl) {
    curl_socket_t fd = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &fd) != CURLE_OK || fd == CURL_SOCKET_BAD)
        return true;
    char byte = 0;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
}

// How long a connection the server ended after the message's end is watched
// for the reset that follows when its process never read the message.
constexpr int kResetWaitMs = 500;

// True when the server reset the connection, or ended it and resets it
// within waitMs: its process closed it with bytes of ours unread (the
// message's end among them), which the system answers with a reset after
// the end. False for a clean end once the wait is over, at once for a
// connection the server still holds, and when the wait is cut short (a
// cancel shuts the socket down).
bool resetByServer(int fd, int waitMs) {
    const auto reset = [fd] {
        int error = 0;
        socklen_t length = sizeof error;
        return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && (error == ECONNRESET || error == EPIPE);
    };
    if (reset())
        return true;
    pollfd ended{fd, POLLRDHUP, 0};
    if (::poll(&ended, 1, 0) <= 0 || !(ended.revents & POLLRDHUP))
        return false;
    // Nothing asked for: a reset (POLLERR) or a shutdown (POLLHUP) ends it.
    pollfd changed{fd, 0, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || ::poll(&changed, 1, int(left)) != -1 || errno != EINTR)
            break;
    }
    return reset();
}

// What the server said (its replies), and the recipient its last refusal
// answered. Of what was sent only the RCPT commands' addresses are kept:
// other lines may carry the login; of the message only its length.
struct Transcript {
    QByteArray replies;
    QByteArray pendingRecipient; // of the last command sent, when it was RCPT
    QByteArray refusedRecipient;
    Upload *upload = nullptr;
    bool answeredAfterEnd = false; // a final reply came once the message was written whole
    bool heldAtMessageEnd = false; // the server still held the connection when it was
};

int keepReplies(CURL *curl, curl_infotype type, char *data, size_t size, void *user) {
    auto *t = static_cast<Transcript *>(user);
    if (type == CURLINFO_DATA_OUT && t->upload) {
        // The message's bytes as written to the connection (over TLS: to
        // the cipher, which writes them before it returns); libcurl writes
        // its end, ".", next.
        const bool whole = t->upload->wholeWritten();
        t->upload->written += qint64(size);
        if (!whole && t->upload->wholeWritten())
            t->heldAtMessageEnd = serverHoldsConnection(curl);
        return 0;
    }
    if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN)
        return 0;
    const QByteArray text(data, qsizetype(size));
    if (type == CURLINFO_HEADER_OUT) {
        static const QByteArray rcpt = "RCPT TO:<";
        const qsizetype close = text.indexOf('>');
        t->pendingRecipient =
            text.startsWith(rcpt) && close > rcpt.size() ? text.mid(rcpt.size(), close - rcpt.size()) : QByteArray();
    } else {
        t->replies.append(text);
        const bool final = text.size() < 4 || text.at(3) != '-'; // "250 ...", not "250-..."
        // A final reply line that refuses.
        if (final && !t->pendingRecipient.isEmpty() && text.size() >= 4 && text.at(0) >= '4' && text.at(0) <= '5')
            t->refusedRecipient = t->pendingRecipient;
        if (final && t->upload && t->upload->wholeWritten())
            t->answeredAfterEnd = true;
    }
    return 0;
}

// Ends the transfer once cancelled, where libcurl looks between waits.
int checkCancel(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto *cancel = static_cast<const MailCancel *>(user);
    return cancel->cancelled() ? 1 : 0;
}

// The server's last refusal (a reply of code 400 or more, its lines joined)
// and its code; the last reply when none refused.
QString lastRefusal(const QByteArray &replies, int &code) {
    static const QRegularExpression line(QStringLiteral("^(\\d{3})([ -]?)(.*)$"));
    QString current, last, refusal;
    int lastCode = 0, refusalCode = 0;
    for (const QString &text : QString::fromUtf8(replies).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const auto m = line.match(text);
        if (!m.hasMatch())
            continue;
        current += (current.isEmpty() ? QString() : QStringLiteral(" ")) + headerText(text).trimmed();
        if (m.captured(2) == QLatin1String("-"))
            continue;
        last = current;
        lastCode = m.captured(1).toInt();
        if (lastCode >= 400) {
            refusal = current;
            refusalCode = lastCode;
        }
        current.clear();
    }
    code = refusalCode ? refusalCode : lastCode;
    return refusalCode ? refusal : last;
}

void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

// The settings and recipients as sendMessage takes them; false with the
// reason when one is not.
bool checkRequest(const SmtpSettings &settings, const QStringList &recipients, Endpoint &endpoint, QString &reason) {
    if (!parseServer(settings.server, endpoint)) {
        reason = QStringLiteral("O servidor de SMTP \"%1\" não é um nome de servidor válido (servidor ou "
                                "servidor:porta).")
                     .arg(headerText(settings.server));
        return false;
    }
    if (!isPlainAddress(settings.from)) {
        reason =
            QStringLiteral("O email de origem do SMTP \"%1\" não é um endereço válido.").arg(headerText(settings.from));
        return false;
    }
    if (recipients.isEmpty()) {
        reason = QStringLiteral("Não há nenhum destinatário.");
        return false;
    }
    for (const QString &r : recipients)
        if (!isPlainAddress(r)) {
            reason = QStringLiteral("O destinatário \"%1\" não é um endereço válido.").arg(headerText(r));
            return false;
        }
    return true;
}

std::atomic<NameLookup> g_nameLookup{systemNameLookup};

} // namespace

SmtpSettings storedSmtpSettings() {
    const QString app = QStringLiteral("ZTrelmo"), section = QStringLiteral("Config");
    SmtpSettings s;
    s.server = ui::getSetting(app, section, QStringLiteral("SMTPServer"), QString()).trimmed();
    s.from = ui::getSetting(app, section, QStringLiteral("SMTPFrom"), QString()).trimmed();
    s.login = ui::getSetting(app, section, QStringLiteral("SMTPLogin"), QString()).trimmed();
    s.password = ui::getSetting(app, section, QStringLiteral("SMTPPassword"), QString());
    if (!s.password.isEmpty()) {
        // A file written by hand keeps the password readable by the user only.
        const QString file = ui::settingsFilePath(app);
        if (QFile::permissions(file) & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser))
            if (!QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner))
                log::warning(zpPrinting(),
                             QStringLiteral("SMTP: the settings file %1 could not be made private").arg(file));
    }
    s.tlsRequired = !isLoopbackServer(s.server);
    return s;
}

bool isLoopbackServer(const QString &server) {
    Endpoint e;
    return parseServer(server, e) && loopbackHost(e.host);
}

// One lookup of the server's name, shared by the send that waits for it,
// its cancel and the thread that looks the name up, which may outlive both.
struct NameLookupWait {
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false, abandoned = false;
    int error = 0;
    QList<QByteArray> addresses;
};

void MailCancel::cancel() {
    std::shared_ptr<NameLookupWait> lookup;
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        for (const int fd : m_sockets)
            ::shutdown(fd, SHUT_RDWR);
        lookup = m_lookup;
    }
    if (lookup) {
        {
            std::lock_guard lock(lookup->mutex);
            lookup->abandoned = true;
        }
        lookup->changed.notify_all();
    }
}

int systemNameLookup(const QByteArray &host, QList<QByteArray> &addresses) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int error = ::getaddrinfo(host.constData(), nullptr, &hints, &found);
    if (error != 0)
        return error;
    for (const addrinfo *a = found; a; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void *raw = nullptr;
        if (a->ai_family == AF_INET)
            raw = &reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr;
        else if (a->ai_family == AF_INET6)
            raw = &reinterpret_cast<const sockaddr_in6 *>(a->ai_addr)->sin6_addr;
        if (raw && ::inet_ntop(a->ai_family, raw, text, sizeof text) && !addresses.contains(QByteArray(text)))
            addresses << QByteArray(text);
    }
    ::freeaddrinfo(found);
    return addresses.isEmpty() ? EAI_NONAME : 0;
}

NameLookup replaceNameLookup(NameLookup lookup) { return g_nameLookup.exchange(lookup); }

// One transfer: its libcurl handle, everything its options point to (which
// must outlive curl_easy_perform) and the cancel's sockets.
class SmtpTransfer {
public:
    enum class Lookup { Found, NotFound, TimedOut, Cancelled };

    SmtpTransfer(const SmtpSettings &settings, const Endpoint &endpoint, MailCancel *cancel)
        : m_settings(settings), m_endpoint(endpoint), m_cancel(cancel) {}
    // libcurl's cleanup may close the connection through closeSocket, which
    // reads the members declared after the handle: they must still be there.
    ~SmtpTransfer() { m_curl.reset(); }
    SmtpTransfer(const SmtpTransfer &) = delete;
    SmtpTransfer &operator=(const SmtpTransfer &) = delete;

    // The server's addresses for libcurl, looked up on a thread of its own
    // until the deadline or a cancel; nothing to do for an address.
    Lookup lookUp(std::chrono::steady_clock::time_point deadline);
    bool configure(const QStringList &recipients, const QByteArray &message, long connectTimeout);
    CURLcode perform() { return curl_easy_perform(m_curl.get()); }
    MailResult result(CURLcode code, QString &reason);
    QString lookupFailure(Lookup lookup) const;

private:
    static curl_socket_t openSocket(void *user, curlsocktype, curl_sockaddr *address);
    static int closeSocket(void *user, curl_socket_t fd);
    QString failureText(CURLcode result, bool cancelled, bool unconfirmed, const QString &detail) const;
    void watchEnd(curl_socket_t fd);

    const SmtpSettings &m_settings;
    const Endpoint &m_endpoint;
    MailCancel *m_cancel;
    std::unique_ptr<CURL, CurlDeleter> m_curl;
    std::unique_ptr<curl_slist, ListDeleter> m_rcpt, m_resolve;
    QByteArray m_url, m_from, m_login, m_password;
    QList<QByteArray> m_addresses;
    int m_lookupError = 0;
    Upload m_upload;
    Transcript m_transcript;
    bool m_endWatched = false;
    bool m_resetAfterEnd = false; // the server reset the connection it ended after the message's end
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
};

SmtpTransfer::Lookup SmtpTransfer::lookUp(std::chrono::steady_clock::time_point deadline) {
    const QByteArray host = m_endpoint.host.toLatin1();
    in_addr v4{};
    if (m_endpoint.ipv6 || ::inet_pton(AF_INET, host.constData(), &v4) == 1)
        return Lookup::Found;
    auto wait = std::make_shared<NameLookupWait>();
    if (m_cancel) {
        std::lock_guard lock(m_cancel->m_mutex);
        if (m_cancel->m_cancelled)
            return Lookup::Cancelled;
        m_cancel->m_lookup = wait;
    }
    struct Forget {
        MailCancel *cancel;
        ~Forget() {
            if (cancel) {
                std::lock_guard lock(cancel->m_mutex);
                cancel->m_lookup.reset();
            }
        }
    } forget{m_cancel};
    // getaddrinfo cannot be interrupted: the thread is left to end by itself
    // when the wait ends first, its result dropped.
    std::thread([wait, host, lookup = g_nameLookup.load()] {
        QList<QByteArray> addresses;
        const int error = lookup(host, addresses);
        {
            std::lock_guard lock(wait->mutex);
            wait->finished = true;
            wait->error = error;
            wait->addresses = addresses;
        }
        wait->changed.notify_all();
    }).detach();
    std::unique_lock lock(wait->mutex);
    wait->changed.wait_until(lock, deadline, [&] { return wait->finished || wait->abandoned; });
    if (wait->abandoned || (m_cancel && m_cancel->cancelled()))
        return Lookup::Cancelled;
    if (!wait->finished)
        return Lookup::TimedOut;
    m_lookupError = wait->error;
    m_addresses = wait->addresses;
    return wait->error == 0 && !m_addresses.isEmpty() ? Lookup::Found : Lookup::NotFound;
}

curl_socket_t SmtpTransfer::openSocket(void *user, curlsocktype, curl_sockaddr *address) {
    MailCancel *cancel = static_cast<SmtpTransfer *>(user)->m_cancel;
    const auto open = [address] {
        const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        return fd < 0 ? CURL_SOCKET_BAD : fd;
    };
    if (!cancel)
        return open();
    std::lock_guard lock(cancel->m_mutex);
    if (cancel->m_cancelled)
        return CURL_SOCKET_BAD;
    const int fd = open();
    if (fd != CURL_SOCKET_BAD)
        cancel->m_sockets.push_back(fd);
    return fd;
}

int SmtpTransfer::closeSocket(void *user, curl_socket_t fd) {
    auto *transfer = static_cast<SmtpTransfer *>(user);
    MailCancel *cancel = transfer->m_cancel;
    // Watched before it is closed (a cancel still reaches it), no lock held.
    transfer->watchEnd(fd);
    if (!cancel)
        return ::close(fd);
    std::lock_guard lock(cancel->m_mutex);
    std::erase(cancel->m_sockets, fd);
    return ::close(fd);
}

// A connection left with the message's end written and unanswered may have
// been ended by a server that never read the message: watched once for the
// reset that says so, where libcurl closes it or after the transfer, whichever
// comes first (libcurl keeps a connection whose answer failed to come).
void SmtpTransfer::watchEnd(curl_socket_t fd) {
    const Transcript &t = m_transcript;
    if (m_endWatched || !m_upload.wholeWritten() || !t.heldAtMessageEnd || t.answeredAfterEnd ||
        (m_cancel && m_cancel->cancelled()))
        return;
    m_endWatched = true;
    m_resetAfterEnd = resetByServer(fd, kResetWaitMs);
}

bool SmtpTransfer::configure(const QStringList &recipients, const QByteArray &message, long connectTimeout) {
    m_curl.reset(curl_easy_init());
    if (!m_curl)
        return false;
    const QString hostText = m_endpoint.ipv6 ? u'[' + m_endpoint.host + u']' : m_endpoint.host;
    m_url = "smtp://" + hostText.toLatin1() + ':' + QByteArray::number(m_endpoint.port) + '/' + ehloName();
    if (!m_addresses.isEmpty()) {
        // The name as looked up above: libcurl does not look it up again.
        QByteArray entry = m_endpoint.host.toLatin1() + ':' + QByteArray::number(m_endpoint.port) + ':';
        for (qsizetype i = 0; i < m_addresses.size(); ++i) {
            const QByteArray &a = m_addresses.at(i);
            entry += (i ? "," : "") + (a.contains(':') ? '[' + a + ']' : a);
        }
        m_resolve.reset(curl_slist_append(nullptr, entry.constData()));
    }
    m_from = '<' + m_settings.from.toLatin1() + '>';
    for (const QString &r : recipients) {
        const QByteArray to = '<' + r.toLatin1() + '>';
        m_rcpt.reset(curl_slist_append(m_rcpt.release(), to.constData()));
    }
    m_login = m_settings.login.toUtf8();
    m_password = m_settings.password.toUtf8();
    m_upload = Upload{&message, 0, dotStuffedSize(message), 0};
    m_transcript.upload = &m_upload;

    CURL *c = m_curl.get();
    curl_easy_setopt(c, CURLOPT_URL, m_url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (m_resolve)
        curl_easy_setopt(c, CURLOPT_RESOLVE, m_resolve.get());
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(m_settings.tlsRequired ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, m_from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, m_rcpt.get());
    if (!m_login.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, m_login.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, m_password.constData());
    }
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &m_upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, connectTimeout);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(m_settings.timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(m_settings.timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, m_errorBuffer);
    // Verbose only to hand the replies and the message's progress to
    // keepReplies; nothing is printed.
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, keepReplies);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &m_transcript);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, this);
    if (m_cancel) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, checkCancel);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, m_cancel);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
    return true;
}

// Why a transfer failed, in Portuguese: the condition first, then, when the
// message's end was sent unanswered, that it may have been delivered, and
// the detail (libcurl's own text) in brackets after it (not for a cancel, which ends the
// transfer its own way).
QString SmtpTransfer::failureText(CURLcode result, bool cancelled, bool unconfirmed, const QString &detail) const {
    int code = 0;
    const QString reply = lastRefusal(m_transcript.replies, code);
    const QString server = headerText(m_settings.server);
    if (cancelled && unconfirmed)
        return QStringLiteral("O envio do e-mail foi cancelado depois de a mensagem ter sido enviada por inteiro ao "
                              "servidor de SMTP %1, antes da sua resposta: a mensagem pode já ter sido entregue aos "
                              "destinatários.")
            .arg(server);
    if (cancelled)
        return QStringLiteral("O envio do e-mail foi cancelado.");
    QString text;
    switch (result) {
    case CURLE_LOGIN_DENIED:
        text = QStringLiteral("O servidor de SMTP recusou o utilizador ou a palavra-passe: %1").arg(reply);
        break;
    case CURLE_USE_SSL_FAILED:
        text = QStringLiteral("O servidor de SMTP %1 não oferece ligação cifrada (STARTTLS); sem ela a mensagem "
                              "não é enviada.")
                   .arg(server);
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        text = QStringLiteral("O servidor de SMTP %1 não foi encontrado.").arg(server);
        break;
    case CURLE_COULDNT_CONNECT:
        text = QStringLiteral("Não foi possível ligar ao servidor de SMTP %1.").arg(server);
        break;
    case CURLE_OPERATION_TIMEDOUT:
        text = QStringLiteral("O servidor de SMTP %1 não respondeu a tempo.").arg(server);
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        text = QStringLiteral("O certificado do servidor de SMTP %1 não é válido.").arg(server);
        break;
    case CURLE_SSL_CONNECT_ERROR:
        text = QStringLiteral("Não foi possível estabelecer a ligação cifrada com o servidor de SMTP %1.").arg(server);
        break;
    default:
        if (code >= 400 && !m_transcript.refusedRecipient.isEmpty())
            text = QStringLiteral("O servidor de SMTP recusou o destinatário %1: %2")
                       .arg(headerText(QString::fromLatin1(m_transcript.refusedRecipient)), reply);
        else if (code >= 400)
            text = QStringLiteral("O servidor de SMTP recusou a mensagem: %1").arg(reply);
        else if (result == CURLE_WEIRD_SERVER_REPLY)
            text = QStringLiteral("O servidor de SMTP %1 deu uma resposta que não se entende.").arg(server);
        else if (result == CURLE_SEND_ERROR || result == CURLE_RECV_ERROR || result == CURLE_GOT_NOTHING)
            text = QStringLiteral("A ligação ao servidor de SMTP %1 foi interrompida.").arg(server);
        else
            text = QStringLiteral("O envio pelo servidor de SMTP %1 falhou.").arg(server);
    }
    if (unconfirmed)
        text += QStringLiteral(" A mensagem tinha sido enviada por inteiro e pode já ter sido entregue aos "
                               "destinatários.");
    return errors::withDetail(text, headerText(detail));
}

QString SmtpTransfer::lookupFailure(Lookup lookup) const {
    const QString host = headerText(m_endpoint.host);
    switch (lookup) {
    case Lookup::Found: break;
    case Lookup::NotFound:
        return failureText(CURLE_COULDNT_RESOLVE_HOST, false, false,
                           QStringLiteral("Could not resolve host: %1 (%2)")
                               .arg(host, QString::fromLocal8Bit(::gai_strerror(m_lookupError))));
    case Lookup::TimedOut:
        return failureText(
            CURLE_OPERATION_TIMEDOUT, false, false,
            QStringLiteral("Resolving %1 timed out after %2 seconds").arg(host).arg(m_settings.timeoutSeconds));
    case Lookup::Cancelled: return failureText(CURLE_ABORTED_BY_CALLBACK, true, false, QString());
    }
    return QString();
}

MailResult SmtpTransfer::result(CURLcode code, QString &reason) {
    if (code == CURLE_OK)
        return MailResult::Sent;
    if (curl_socket_t fd = CURL_SOCKET_BAD;
        curl_easy_getinfo(m_curl.get(), CURLINFO_ACTIVESOCKET, &fd) == CURLE_OK && fd != CURL_SOCKET_BAD)
        watchEnd(fd); // still open, kept by libcurl
    const bool cancelled = code == CURLE_ABORTED_BY_CALLBACK || (m_cancel && m_cancel->cancelled());
    // The end, ".", follows the message's last byte: a write that failed
    // after that was its own; a server that had closed or reset the
    // connection by then never read it, nor one that reset the connection
    // after ending it (closeSocket watched for that).
    long osError = 0;
    curl_easy_getinfo(m_curl.get(), CURLINFO_OS_ERRNO, &osError);
    const bool reset = !cancelled && (osError == ECONNRESET || osError == EPIPE || m_resetAfterEnd);
    const bool unconfirmed = m_upload.wholeWritten() && m_transcript.heldAtMessageEnd && code != CURLE_SEND_ERROR &&
                             !reset && !m_transcript.answeredAfterEnd;
    reason = failureText(code, cancelled, unconfirmed,
                         QString::fromLocal8Bit(m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(code)));
    if (unconfirmed)
        return MailResult::Unconfirmed;
    return cancelled ? MailResult::Cancelled : MailResult::NotSent;
}

MailResult sendMessage(const SmtpSettings &settings, const QStringList &recipients, const QByteArray &message,
                       QString &reason, MailCancel *cancel) {
    Endpoint endpoint;
    if (!checkRequest(settings, recipients, endpoint, reason))
        return MailResult::NotSent;
    initialiseCurl();
    SmtpTransfer transfer(settings, endpoint, cancel);
    MailResult result = MailResult::NotSent;
    try {
        const auto start = std::chrono::steady_clock::now();
        const SmtpTransfer::Lookup lookup = transfer.lookUp(start + std::chrono::seconds(settings.timeoutSeconds));
        if (lookup != SmtpTransfer::Lookup::Found) {
            reason = transfer.lookupFailure(lookup);
            return lookup == SmtpTransfer::Lookup::Cancelled ? MailResult::Cancelled : MailResult::NotSent;
        }
        // The lookup's time counts towards the connection's.
        const auto spent = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
        const long connectTimeout = std::max<long>(1, settings.timeoutSeconds - long(spent.count()));
        if (!transfer.configure(recipients, message, connectTimeout)) {
            reason = QStringLiteral("Não foi possível preparar o envio do e-mail.");
            return MailResult::NotSent;
        }
        result = transfer.result(transfer.perform(), reason);
    } catch (const std::system_error &e) {
        reason = errors::withDetail(QStringLiteral("Não foi possível preparar o envio do e-mail."),
                                    QString::fromLocal8Bit(e.what()));
        return MailResult::NotSent;
    }
    if (!settings.password.isEmpty())
        reason = log::maskSecret(reason, settings.password);
    return result;
}

MailResult sendMail(const SmtpSettings &settings, const QStringList &recipients, const QString &subject,
                    const QString &body, const Attachment &attachment, QString &reason, MailCancel *cancel) {
    Endpoint endpoint;
    if (!checkRequest(settings, recipients, endpoint, reason))
        return MailResult::NotSent;
    QByteArray message;
    if (!buildMailMessage(settings.from, recipients, subject, body, attachment, message, reason))
        return MailResult::NotSent;
    return sendMessage(settings, recipients, message, reason, cancel);
}

} // namespace zp::printing
