#include "printing/preview/smtpmail.h"

#include "platform/core/log.h"
#include "platform/error.h"
#include "platform/fs/files.h"
#include "platform/ui/settings.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zp::printing {

namespace {

constexpr qint64 kAttachmentLimit = 64 * 1024 * 1024;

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

// The longest address a server takes (a path of 256 with its brackets).
constexpr qsizetype kAddressLimit = 254;

bool plainAddress(const QString &address) {
    static const QString forbidden = QStringLiteral("<>()[]\\,;:\"");
    if (address.size() > kAddressLimit || address.count(QLatin1Char('@')) != 1)
        return false;
    for (QChar c : address)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || forbidden.contains(c))
            return false;
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    return at > 0 && at < address.size() - 1;
}

// Every control character of a header text made a blank.
QString headerText(const QString &text) {
    QString out = text;
    for (QChar &c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    return out;
}

// A header value: as it is when plain ASCII, else encoded words of at most
// 75 characters, folded.
QByteArray encodedHeader(const QString &text) {
    const QString clean = headerText(text);
    bool ascii = true;
    for (QChar c : clean)
        ascii = ascii && c.unicode() < 0x7f;
    if (ascii && clean.size() <= 900)
        return clean.toLatin1();
    QByteArray out;
    qsizetype i = 0;
    while (i < clean.size()) {
        qsizetype n = std::min<qsizetype>(10, clean.size() - i);
        if (i + n < clean.size() && clean.at(i + n - 1).isHighSurrogate())
            --n;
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

QByteArray buildMessage(const SmtpSettings &settings, const QStringList &recipients, const QString &subject,
                        const QString &body, const Attachment &attachment, const QByteArray &content) {
    const QByteArray boundary = "=_zp_" + randomToken();
    const QByteArray domain = settings.from.mid(settings.from.indexOf(QLatin1Char('@')) + 1).toLatin1();
    QByteArray m;
    m += "From: " + settings.from.toLatin1() + "\r\n";
    m += "To: " + foldedAddressList(recipients, 4) + "\r\n";
    m += "Subject: " + encodedHeader(subject) + "\r\n";
    m += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    m += "Message-ID: <" + randomToken() + "@" + domain + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    m += foldedBase64(body.toUtf8());
    m += "--" + boundary + "\r\n";
    const QByteArray fallback = asciiFileName(attachment.fileName);
    m += "Content-Type: " + attachment.mimeType + "; name=\"" + fallback + "\"\r\n";
    m += "Content-Disposition: attachment; filename=\"" + fallback + "\"; filename*=UTF-8''" +
         attachment.fileName.toUtf8().toPercentEncoding() + "\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n";
    m += foldedBase64(content);
    m += "--" + boundary + "--\r\n";
    return m;
}

// The EHLO name: this machine's host name where it is a plain name.
QByteArray ehloName() {
    const QString host = QSysInfo::machineHostName();
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    return name.match(host).hasMatch() ? host.toLatin1() : QByteArray("localhost");
}

struct Upload {
    const QByteArray *data = nullptr;
    qsizetype position = 0;
    // Every byte is with libcurl, which then sends the message's end.
    bool handedOver() const { return data && position == data->size(); }
};

size_t readUpload(char *buffer, size_t size, size_t count, void *user) {
    auto *upload = static_cast<Upload *>(user);
    const qsizetype n = std::min<qsizetype>(qsizetype(size * count), upload->data->size() - upload->position);
    std::memcpy(buffer, upload->data->constData() + upload->position, size_t(n));
    upload->position += n;
    return size_t(n);
}

// What the server said (its replies), and the recipient its last refusal
// answered. Of what was sent only the RCPT commands' addresses are kept:
// other lines may carry the login.
struct Transcript {
    QByteArray replies;
    QByteArray pendingRecipient; // of the last command sent, when it was RCPT
    QByteArray refusedRecipient;
    const Upload *upload = nullptr;
    bool answeredAfterEnd = false; // a final reply came once the message was handed over
};

int keepReplies(CURL *, curl_infotype type, char *data, size_t size, void *user) {
    if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN)
        return 0;
    auto *t = static_cast<Transcript *>(user);
    const QByteArray text(data, qsizetype(size));
    if (type == CURLINFO_HEADER_OUT) {
        static const QByteArray rcpt = "RCPT TO:<";
        const qsizetype close = text.indexOf('>');
        t->pendingRecipient =
            text.startsWith(rcpt) && close > rcpt.size() ? text.mid(rcpt.size(), close - rcpt.size()) : QByteArray();
    } else if (type == CURLINFO_HEADER_IN) {
        t->replies.append(text);
        const bool final = text.size() < 4 || text.at(3) != '-'; // "250 ...", not "250-..."
        // A final reply line that refuses.
        if (final && !t->pendingRecipient.isEmpty() && text.size() >= 4 && text.at(0) >= '4' && text.at(0) <= '5')
            t->refusedRecipient = t->pendingRecipient;
        if (final && t->upload && t->upload->handedOver())
            t->answeredAfterEnd = true;
    }
    return 0;
}

// Ends the transfer once the caller asks, where libcurl looks (resolving
// the server's name, for one).
int checkCancel(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto *cancel = static_cast<const std::atomic<bool> *>(user);
    return cancel && cancel->load() ? 1 : 0;
}

// Ends the connection once *cancel turns true, whatever libcurl waits for:
// the sockets it opens through openSocket are shut down, which wakes any
// wait on them at once. The progress callback is not enough: closing the
// handle sends QUIT and waits for its answer without a look at it, up to
// the server's timeout. A socket asked for after a cancel is refused. The
// watch runs on a thread of its own until destroyed.
class CancelWatch {
public:
    explicit CancelWatch(const std::atomic<bool> &cancel) : m_cancel(cancel), m_thread([this] { watch(); }) {}
    ~CancelWatch() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    CancelWatch(const CancelWatch &) = delete;
    CancelWatch &operator=(const CancelWatch &) = delete;

    static curl_socket_t openSocket(void *user, curlsocktype, curl_sockaddr *address) {
        auto *self = static_cast<CancelWatch *>(user);
        std::lock_guard lock(self->m_mutex);
        if (self->m_cancelled)
            return CURL_SOCKET_BAD;
        const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (fd >= 0)
            self->m_sockets.push_back(fd);
        return fd < 0 ? CURL_SOCKET_BAD : fd;
    }
    static int closeSocket(void *user, curl_socket_t fd) {
        auto *self = static_cast<CancelWatch *>(user);
        std::lock_guard lock(self->m_mutex);
        std::erase(self->m_sockets, fd);
        return ::close(fd);
    }

private:
    void watch() {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (m_cancel.load()) {
                m_cancelled = true;
                for (const curl_socket_t fd : m_sockets)
                    ::shutdown(fd, SHUT_RDWR);
                return;
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(50));
        }
    }

    const std::atomic<bool> &m_cancel;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false, m_cancelled = false;
    std::vector<curl_socket_t> m_sockets; // open, as libcurl uses them
    std::thread m_thread;                 // last: it starts once the rest is made
};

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
        if (!plainAddress(address)) {
            if (bad)
                *bad = headerText(part.trimmed());
            addresses.clear();
            return false;
        }
        if (!seen.contains(address.toLower())) {
            seen.insert(address.toLower());
            addresses << address;
        }
    }
    if (bad)
        bad->clear();
    return !addresses.isEmpty();
}

QByteArray foldedAddressList(const QStringList &addresses, int firstLineUsed) {
    constexpr qsizetype kLine = 78;
    QByteArray out;
    qsizetype used = firstLineUsed;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const QByteArray piece = addresses.at(i).toLatin1() + (i + 1 < addresses.size() ? "," : "");
        if (i > 0) {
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

namespace {

// The settings and recipients as sendMail takes them; false with the reason
// when one is not.
bool checkRequest(const SmtpSettings &settings, const QStringList &recipients, Endpoint &endpoint, QString &reason) {
    if (!parseServer(settings.server, endpoint)) {
        reason = QStringLiteral("O servidor de SMTP \"%1\" não é um nome de servidor válido (servidor ou "
                                "servidor:porta).")
                     .arg(headerText(settings.server));
        return false;
    }
    if (!plainAddress(settings.from)) {
        reason =
            QStringLiteral("O email de origem do SMTP \"%1\" não é um endereço válido.").arg(headerText(settings.from));
        return false;
    }
    if (recipients.isEmpty()) {
        reason = QStringLiteral("Não há nenhum destinatário.");
        return false;
    }
    for (const QString &r : recipients)
        if (!plainAddress(r)) {
            reason = QStringLiteral("O destinatário \"%1\" não é um endereço válido.").arg(headerText(r));
            return false;
        }
    return true;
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
    return false;
}

// One transfer's libcurl handle and everything its options point to, which
// must outlive curl_easy_perform.
struct Transfer {
    std::unique_ptr<CURL, CurlDeleter> curl;
    std::unique_ptr<curl_slist, ListDeleter> rcpt;
    QByteArray url, from, login, password;
    Upload upload;
    Transcript transcript;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

void configure(Transfer &t, const SmtpSettings &settings, const Endpoint &endpoint, const QStringList &recipients,
               const QByteArray &message, const std::atomic<bool> *cancel, CancelWatch *watch) {
    const QString hostText = endpoint.ipv6 ? u'[' + endpoint.host + u']' : endpoint.host;
    t.url = "smtp://" + hostText.toLatin1() + ':' + QByteArray::number(endpoint.port) + '/' + ehloName();
    t.from = '<' + settings.from.toLatin1() + '>';
    for (const QString &r : recipients) {
        const QByteArray to = '<' + r.toLatin1() + '>';
        t.rcpt.reset(curl_slist_append(t.rcpt.release(), to.constData()));
    }
    t.login = settings.login.toUtf8();
    t.password = settings.password.toUtf8();
    t.upload = Upload{&message, 0};
    t.transcript.upload = &t.upload;

    CURL *c = t.curl.get();
    curl_easy_setopt(c, CURLOPT_URL, t.url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(settings.tlsRequired ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, t.from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, t.rcpt.get());
    if (!t.login.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, t.login.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, t.password.constData());
    }
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &t.upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(settings.timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(settings.timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(settings.timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, t.errorBuffer);
    // Verbose only to hand the server's replies to keepReplies; nothing is printed.
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, keepReplies);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &t.transcript);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    if (cancel) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, checkCancel);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, cancel);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
    if (watch) {
        curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, CancelWatch::openSocket);
        curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, watch);
        curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, CancelWatch::closeSocket);
        curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, watch);
    }
}

// Why a transfer failed, in Portuguese: the condition first, then, when the
// message's end was sent unanswered, that it may have been delivered, and
// libcurl's own text in brackets after it (not for a cancel, which ends the
// transfer its own way).
QString failureText(const Transfer &t, CURLcode result, const SmtpSettings &settings, bool cancelled,
                    bool unconfirmed) {
    int code = 0;
    const QString reply = lastRefusal(t.transcript.replies, code);
    const QString server = headerText(settings.server);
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
        if (code >= 400 && !t.transcript.refusedRecipient.isEmpty())
            text = QStringLiteral("O servidor de SMTP recusou o destinatário %1: %2")
                       .arg(headerText(QString::fromLatin1(t.transcript.refusedRecipient)), reply);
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
    const QString detail = QString::fromLocal8Bit(t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(result));
    return errors::withDetail(text, headerText(detail));
}

} // namespace

MailResult sendMail(const SmtpSettings &settings, const QStringList &recipients, const QString &subject,
                    const QString &body, const Attachment &attachment, QString &reason,
                    const std::atomic<bool> *cancel) {
    Endpoint endpoint;
    if (!checkRequest(settings, recipients, endpoint, reason))
        return MailResult::NotSent;
    QByteArray content;
    if (!readAttachment(attachment, content, reason))
        return MailResult::NotSent;
    const QByteArray message = buildMessage(settings, recipients, subject, body, attachment, content);
    content.clear();

    initialiseCurl();
    // The watch outlives the handle: closing it (QUIT) waits too, and closes
    // the watched sockets.
    std::optional<CancelWatch> watch;
    if (cancel) {
        try {
            watch.emplace(*cancel);
        } catch (const std::system_error &e) {
            reason = errors::withDetail(QStringLiteral("Não foi possível preparar o envio do e-mail."),
                                        QString::fromLocal8Bit(e.what()));
            return MailResult::NotSent;
        }
    }
    Transfer transfer;
    transfer.curl.reset(curl_easy_init());
    if (!transfer.curl) {
        reason = QStringLiteral("Não foi possível preparar o envio do e-mail.");
        return MailResult::NotSent;
    }
    configure(transfer, settings, endpoint, recipients, message, cancel, watch ? &*watch : nullptr);
    const CURLcode result = curl_easy_perform(transfer.curl.get());
    if (result == CURLE_OK)
        return MailResult::Sent;
    const bool cancelled = result == CURLE_ABORTED_BY_CALLBACK || (cancel && cancel->load());
    const bool unconfirmed = transfer.upload.handedOver() && !transfer.transcript.answeredAfterEnd;
    reason = failureText(transfer, result, settings, cancelled, unconfirmed);
    if (!settings.password.isEmpty())
        reason = log::maskSecret(reason, settings.password);
    if (unconfirmed)
        return MailResult::Unconfirmed;
    return cancelled ? MailResult::Cancelled : MailResult::NotSent;
}

} // namespace zp::printing
