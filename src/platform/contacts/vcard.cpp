#include "platform/contacts/vcard.h"

#include "platform/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QVarLengthArray>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zp::contacts {

namespace {

constexpr int InvalidFileFormat = errors::InvalidFileFormat;
constexpr int NoPreference = 101; // after every PREF (1..100)

bool isBlankLine(QByteArrayView line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// The position of the first c outside double quotes, -1 when none.
qsizetype findOutsideQuotes(QByteArrayView text, char c, qsizetype from = 0) {
    bool quoted = false;
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text.at(i) == '"')
            quoted = !quoted;
        else if (text.at(i) == c && !quoted)
            return i;
    }
    return -1;
}

using Parts = QVarLengthArray<QByteArrayView, 8>;

// The pieces of text between the c outside double quotes, as views into text.
void splitOutsideQuotes(QByteArrayView text, char c, Parts &parts) {
    parts.clear();
    qsizetype start = 0;
    for (qsizetype at = findOutsideQuotes(text, c); at >= 0; at = findOutsideQuotes(text, c, start)) {
        parts.append(text.sliced(start, at - start));
        start = at + 1;
    }
    parts.append(text.sliced(start));
}

bool is(QByteArrayView text, const char *word) { return text.compare(word, Qt::CaseInsensitive) == 0; }

QString unescape(const QString &value) {
    if (!value.contains(u'\\'))
        return value; // nothing escaped: the same text, not a copy
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar ch = value.at(i);
        if (ch != u'\\' || i + 1 == value.size()) {
            out += ch;
            continue;
        }
        const QChar next = value.at(++i);
        out += (next == u'n' || next == u'N') ? QChar(u'\n') : next;
    }
    return out;
}

QString unquote(QString text) {
    text = text.trimmed();
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        text = text.mid(1, text.size() - 2);
    return text;
}

bool startsWithIgnoringCase(const QString &text, const char *prefix) {
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

struct Email {
    QString address;
    bool x400 = false;
    int preference = NoPreference;
};

bool hasQuotedPrintable(QByteArrayView head) { return head.toByteArray().toUpper().contains("QUOTED-PRINTABLE"); }

// Quoted-printable: "=XX" is the byte XX, a "=" at the end of the text a soft
// break (the lines were joined already); anything else stands as it is.
QByteArray decodeQuotedPrintable(QByteArrayView text) {
    QByteArray out;
    out.reserve(text.size());
    const auto hex = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == '=' && i + 2 < text.size() && hex(text.at(i + 1)) >= 0 && hex(text.at(i + 2)) >= 0) {
            out += char(hex(text.at(i + 1)) * 16 + hex(text.at(i + 2)));
            i += 2;
        } else if (text.at(i) == '=' && i + 1 == text.size()) {
            break; // a soft break left at the very end
        } else {
            out += text.at(i);
        }
    }
    return out;
}

// Windows-1252 beyond ASCII: 0x80..0x9F differ from Latin-1.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Text of bytes in a CHARSET; nothing when the bytes are not valid in it or
// the character set is not known.
std::optional<QString> decodeCharset(QByteArrayView bytes, const QString &charset) {
    const QString name = charset.trimmed().toLower();
    if (name.isEmpty() || name == QLatin1String("utf-8") || name == QLatin1String("utf8")) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString out = utf8.decode(bytes);
        if (utf8.hasError())
            return std::nullopt;
        return out;
    }
    if (name == QLatin1String("windows-1252") || name == QLatin1String("cp1252") ||
        name == QLatin1String("iso-8859-1") || name == QLatin1String("latin1") || name == QLatin1String("iso8859-1") ||
        name == QLatin1String("us-ascii")) {
        const bool cp1252 = name == QLatin1String("windows-1252") || name == QLatin1String("cp1252");
        QString out;
        out.reserve(bytes.size());
        for (const char ch : bytes) {
            const auto b = static_cast<unsigned char>(ch);
            out += (cp1252 && b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
        }
        return out;
    }
    QStringDecoder decoder(name.toLatin1().constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    QString out = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return out;
}

// Why an address cannot be one recipient: a control character, or (for an
// SMTP address) a separator that would make it two; "" when it can.
QString addressProblem(const QString &address, bool smtp) {
    const auto isControl = [](char16_t u) { return u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0x2028 || u == 0x2029; };
    // The address as the reason shows it: cut, its control characters as "?".
    const auto shown = [&] {
        QString text = address.left(60);
        for (QChar &c : text)
            if (isControl(c.unicode()))
                c = u'?';
        return text;
    };
    for (const QChar c : address) {
        if (isControl(c.unicode()))
            return QStringLiteral("endereço \"%1\" com caracteres de controlo").arg(shown());
        if (smtp && (c == u',' || c == u';'))
            return QStringLiteral("endereço \"%1\" com separador (\",\" ou \";\")").arg(shown());
    }
    return QString();
}

} // namespace

bool VCardParser::parse(const QByteArray &bytes, const QString &fileName) {
    bool sawBegin = false, sawText = false, inCard = false;
    // A card's logical lines are views into bytes, or into unfolded for the
    // lines joined from several; both live until the card is added.
    QList<QByteArrayView> card;
    QList<QByteArray> unfolded;
    int beginLine = 0;
    // One logical (unfolded) line, with the number of its first line.
    const auto take = [&](QByteArrayView line, int lineNumber) {
        if (isBlankLine(line))
            return;
        sawText = true;
        const QByteArrayView simple = line.trimmed();
        if (is(simple, "BEGIN:VCARD")) {
            if (inCard)
                m_skipped << Skipped{fileName, beginLine, QStringLiteral("sem END:VCARD")};
            inCard = sawBegin = true;
            card.clear();
            unfolded.clear();
            beginLine = lineNumber;
        } else if (!inCard) {
            return; // text between cards
        } else if (is(simple, "END:VCARD")) {
            addCard(card, fileName, beginLine);
            inCard = false;
        } else {
            card << line;
        }
    };

    // Physical lines are read in place and joined into logical lines: a line
    // starting with a blank or tab continues the one before, and so does the
    // line after a quoted-printable value ending in "=" (a soft break). Only
    // a line that is joined is copied.
    const QByteArrayView text =
        QByteArrayView(bytes).startsWith("\xEF\xBB\xBF") ? QByteArrayView(bytes).sliced(3) : QByteArrayView(bytes);
    // The UID index is made for the first file's cards at once: each time it
    // grows it reads every key again. It costs a few bytes a card, fewer than
    // the card's own "BEGIN:VCARD"; the entries grow as they come.
    if (m_byUid.isEmpty())
        m_byUid.reserve(text.count("BEGIN:VCARD"));
    QByteArrayView current;
    QByteArray joined;
    int currentLine = 0, number = 0;
    bool haveCurrent = false, isJoined = false, softBreak = false;
    const auto flush = [&] {
        if (!haveCurrent)
            return;
        if (!isJoined)
            return take(current, currentLine);
        unfolded << std::exchange(joined, QByteArray());
        take(unfolded.constLast(), currentLine);
    };
    const auto join = [&] {
        if (!isJoined)
            joined = current.toByteArray();
        isJoined = true;
    };
    for (qsizetype pos = 0; pos <= text.size();) {
        qsizetype end = text.indexOf('\n', pos);
        if (end < 0)
            end = text.size();
        QByteArrayView line = text.sliced(pos, end - pos);
        pos = end + 1;
        ++number;
        if (line.endsWith('\r'))
            line.chop(1);
        if (haveCurrent && softBreak) {
            join();
            joined.chop(1);
            joined.append(line);
        } else if (haveCurrent && !line.isEmpty() && (line.front() == ' ' || line.front() == '\t')) {
            join();
            joined.append(line.sliced(1));
        } else {
            flush();
            current = line;
            currentLine = number;
            haveCurrent = true;
            isJoined = false;
        }
        const QByteArrayView logical = isJoined ? QByteArrayView(joined) : current;
        softBreak = logical.endsWith('=') &&
                    hasQuotedPrintable(logical.first(std::max<qsizetype>(0, findOutsideQuotes(logical, ':'))));
    }
    flush();
    if (inCard)
        m_skipped << Skipped{fileName, beginLine, QStringLiteral("sem END:VCARD")};
    return sawBegin || !sawText;
}

void VCardParser::addCard(const QList<QByteArrayView> &lines, const QString &fileName, int beginLine) {
    const auto skip = [&](const QString &reason) { m_skipped << Skipped{fileName, beginLine, reason}; };
    Entry entry;
    QString version, uid, kind, structuredName;
    QStringList members;
    QVarLengthArray<Email, 4> emails;
    bool hasName = false;
    bool inBase64 = false; // 2.1: a base64 value goes on in lines of its own
    Parts head;            // the name, then the parameters

    for (const QByteArrayView line : lines) {
        const qsizetype colon = findOutsideQuotes(line, ':');
        if (colon < 0) {
            if (inBase64)
                continue;
            return skip(QStringLiteral("linha sem \":\""));
        }
        splitOutsideQuotes(line.first(colon), ';', head);
        QByteArrayView name = head.front().trimmed();
        if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0)
            name = name.sliced(dot + 1); // group prefix

        // Parameters: NAME=value, or a bare value (2.1: "INTERNET", "QUOTED-PRINTABLE").
        QString charset;
        bool quotedPrintable = false;
        inBase64 = false;
        const std::span<const QByteArrayView> params(head.data() + 1, size_t(head.size() - 1));
        for (const QByteArrayView rawParam : params) {
            const qsizetype eq = rawParam.indexOf('=');
            const QByteArrayView key = eq < 0 ? QByteArrayView() : rawParam.first(eq).trimmed();
            const QByteArrayView value = (eq < 0 ? rawParam : rawParam.sliced(eq + 1)).trimmed();
            if (is(key, "CHARSET"))
                charset = unquote(QString::fromLatin1(rawParam.sliced(eq + 1)));
            else if ((key.isEmpty() || is(key, "ENCODING")) && is(value, "QUOTED-PRINTABLE"))
                quotedPrintable = true;
            else if ((key.isEmpty() || is(key, "ENCODING")) && (is(value, "BASE64") || is(value, "B")))
                inBase64 = true;
        }

        const bool used = is(name, "VERSION") || is(name, "FN") || is(name, "N") || is(name, "EMAIL") ||
                          is(name, "KIND") || is(name, "X-ADDRESSBOOKSERVER-KIND") || is(name, "MEMBER") ||
                          is(name, "X-ADDRESSBOOKSERVER-MEMBER") || is(name, "UID");
        if (!used) {
            // Values not used are not decoded; without a CHARSET or an encoding
            // they must still be UTF-8 text.
            if (charset.isEmpty() && !quotedPrintable && !line.isValidUtf8())
                return skip(QStringLiteral("texto que não é UTF-8"));
            continue;
        }
        if (!line.first(colon).isValidUtf8())
            return skip(QStringLiteral("texto que não é UTF-8"));
        QByteArray unquoted; // the value's bytes once quoted-printable is decoded
        QByteArrayView rawValue = line.sliced(colon + 1);
        if (quotedPrintable)
            rawValue = unquoted = decodeQuotedPrintable(rawValue);
        const std::optional<QString> decoded = decodeCharset(rawValue, charset);
        if (!decoded) {
            if (charset.isEmpty())
                return skip(QStringLiteral("texto que não é UTF-8"));
            return skip(QStringLiteral("texto que não é %1").arg(charset));
        }
        const QString &value = *decoded;

        if (is(name, "VERSION")) {
            version = value.trimmed();
        } else if (is(name, "FN")) {
            entry.name = unescape(value).trimmed();
            hasName = !entry.name.isEmpty();
        } else if (is(name, "N")) {
            structuredName = value;
        } else if (is(name, "EMAIL")) {
            Email email;
            email.address = unescape(value).trimmed();
            for (const QByteArrayView rawParam : params) {
                const qsizetype eq = rawParam.indexOf('=');
                const QString key =
                    eq < 0 ? QStringLiteral("TYPE") : QString::fromUtf8(rawParam.first(eq)).trimmed().toUpper();
                const QString values = QString::fromUtf8(eq < 0 ? rawParam : rawParam.sliced(eq + 1));
                if (key == QLatin1String("PREF")) {
                    bool ok = false;
                    const int pref = unquote(values).toInt(&ok);
                    if (ok && pref >= 1 && pref < email.preference)
                        email.preference = pref;
                } else if (key == QLatin1String("TYPE")) {
                    for (const QString &type : unquote(values).split(u',')) {
                        const QString t = type.trimmed();
                        if (t.compare(QLatin1String("pref"), Qt::CaseInsensitive) == 0)
                            email.preference = std::min(email.preference, 1);
                        else if (t.compare(QLatin1String("x400"), Qt::CaseInsensitive) == 0)
                            email.x400 = true;
                    }
                }
            }
            if (email.address.isEmpty())
                continue;
            if (const QString problem = addressProblem(email.address, !email.x400); !problem.isEmpty())
                return skip(problem);
            emails.append(std::move(email));
        } else if (is(name, "KIND") || is(name, "X-ADDRESSBOOKSERVER-KIND")) {
            kind = unescape(value).trimmed().toLower();
        } else if (is(name, "MEMBER") || is(name, "X-ADDRESSBOOKSERVER-MEMBER")) {
            const QString member = unescape(value).trimmed();
            if (startsWithIgnoringCase(member, "mailto:"))
                if (const QString problem = addressProblem(member.mid(7).trimmed(), true); !problem.isEmpty())
                    return skip(problem);
            members << member;
        } else if (is(name, "UID")) {
            uid = unescape(value).trimmed();
            if (startsWithIgnoringCase(uid, "urn:uuid:"))
                uid = uid.mid(9);
        }
    }
    if (version != QLatin1String("2.1") && version != QLatin1String("3.0") && version != QLatin1String("4.0"))
        return skip(version.isEmpty() ? QStringLiteral("sem VERSION") : QStringLiteral("versão %1").arg(version));
    if (!hasName && version == QLatin1String("2.1")) {
        // 2.1 cards may carry only N: family;given;middle;prefix;suffix.
        const QStringList parts = structuredName.split(u';');
        QStringList shown;
        for (int i : {3, 1, 2, 0, 4})
            if (i < parts.size() && !parts.at(i).trimmed().isEmpty())
                shown << unescape(parts.at(i)).trimmed();
        entry.name = shown.join(u' ');
        hasName = !entry.name.isEmpty();
    }
    if (!hasName)
        return skip(QStringLiteral("sem FN"));

    if (kind == QLatin1String("group"))
        entry.kind = Entry::List;
    else if (kind.isEmpty() || kind == QLatin1String("individual") || kind == QLatin1String("org"))
        entry.kind = Entry::Contact;
    else
        entry.kind = Entry::Other;

    std::stable_sort(emails.begin(), emails.end(),
                     [](const Email &a, const Email &b) { return a.preference < b.preference; });
    for (const Email &email : emails) {
        if (entry.addresses.size() == 3)
            break;
        entry.addresses << Address{email.x400 ? QStringLiteral("X400") : QStringLiteral("SMTP"), email.address};
    }
    // The first card of a UID is the one its members name.
    if (QString key = uid.toLower(); !key.isEmpty() && !m_byUid.contains(key)) {
        m_uids.append(std::move(key));
        m_byUid.insert(m_uids.constLast(), m_entries.size());
    }
    if (entry.kind == Entry::List && !members.isEmpty())
        m_pendingMembers.append({m_entries.size(), std::move(members)});
    m_entries.append(std::move(entry));
}

ContactBook VCardParser::finish() {
    for (const auto &[index, members] : std::as_const(m_pendingMembers)) {
        QStringList &resolved = m_entries[index].members;
        for (const QString &member : members) {
            if (startsWithIgnoringCase(member, "mailto:")) {
                const QString address = member.mid(7).trimmed();
                if (!address.isEmpty())
                    resolved << address;
            } else if (startsWithIgnoringCase(member, "urn:uuid:")) {
                const auto found = m_byUid.constFind(member.mid(9).trimmed().toLower());
                if (found == m_byUid.constEnd())
                    continue;
                for (const Address &a : m_entries.at(*found).addresses) {
                    if (a.type == QLatin1String("SMTP")) {
                        resolved << a.address;
                        break;
                    }
                }
            }
        }
    }
    ContactBook book{std::exchange(m_entries, {}), std::exchange(m_skipped, {})};
    m_pendingMembers.clear();
    m_byUid.clear();
    m_uids.clear();
    return book;
}

namespace {

// Reads a book file: a regular file (after links) of at most
// VCardSource::MaxFileSize bytes. A FIFO, a device or a folder is not opened
// for reading in earnest (O_NONBLOCK keeps a FIFO from blocking the open).
// The file layer's readFile is not used: it opens through QFile, whose open
// of a FIFO waits for a writer, and it reads a device up to the limit; here
// the descriptor is checked to be a regular file before anything is read.
bool readBookFile(const QString &path, QByteArray &bytes, QString &reason) {
    bytes.clear();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        reason = QStringLiteral("não é possível abrir: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        reason = QStringLiteral("não é um ficheiro regular");
        return false;
    }
    const qint64 limit = VCardSource::MaxFileSize;
    const auto tooLarge = [&] {
        reason = QStringLiteral("tem mais de %1 MiB").arg(limit / (1024 * 1024));
        return false;
    };
    if (st.st_size > limit) {
        ::close(fd);
        return tooLarge();
    }
    // Read one byte past the limit at most, in case the file grows meanwhile.
    bytes.resize(qsizetype(st.st_size) + 1);
    qsizetype done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done > limit)
                break;
            bytes.resize(std::min<qsizetype>(limit + 1, bytes.size() * 2 + 4096));
        }
        const ssize_t got = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            reason = QStringLiteral("erro de leitura: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            ::close(fd);
            bytes.clear();
            return false;
        }
        if (got == 0)
            break;
        done += got;
    }
    ::close(fd);
    bytes.truncate(done);
    if (done > limit) {
        bytes.clear();
        return tooLarge();
    }
    return true;
}

} // namespace

ContactBook VCardSource::read() {
    const QString where = QStringLiteral("\"%1\" (definição [Contactos] Origem)").arg(m_path);
    const QFileInfo info(m_path);
    if (m_path.trimmed().isEmpty() || !info.exists())
        throw Error(errors::FileNotFound, QStringLiteral("A origem dos contactos %1 não existe").arg(where));
    VCardParser parser;
    QByteArray bytes;
    QString reason;
    if (!info.isDir()) {
        // One book file: what cannot be read fails the read.
        if (!readBookFile(m_path, bytes, reason))
            throw Error(errors::PermissionDenied,
                        QStringLiteral("Não é possível ler o ficheiro de contactos %1: %2").arg(where, reason));
        if (!parser.parse(bytes, info.fileName()))
            throw Error(errors::InvalidFileFormat, QStringLiteral("O ficheiro %1 não é um ficheiro vCard").arg(where));
        return parser.finish();
    }
    if (!info.isReadable() || !info.isExecutable())
        throw Error(errors::PermissionDenied, QStringLiteral("Não é possível ler a pasta de contactos %1").arg(where));
    // A folder: a file that cannot be read is left out with its reason, the
    // others make the book. FIFOs, devices and broken links are listed too
    // (System), so that they are reported.
    QDir dir(m_path);
    QList<Skipped> unreadable;
    for (const QString &name : dir.entryList({QStringLiteral("*.vcf")}, QDir::Files | QDir::System, QDir::Name)) {
        if (!readBookFile(dir.filePath(name), bytes, reason))
            unreadable << Skipped{name, 0, reason};
        else if (!parser.parse(bytes, name))
            unreadable << Skipped{name, 0, QStringLiteral("não é um ficheiro vCard")};
    }
    ContactBook book = parser.finish();
    book.skipped = unreadable + book.skipped;
    return book;
}

} // namespace zp::contacts
