#include "platform/contacts/vcard.h"

#include "platform/error.h"
#include "platform/fs/reading.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QVarLengthArray>
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

namespace zp::contacts {

namespace {

constexpr int NoPreference = 101; // after every PREF (1..100)

bool isBlankLine(QByteArrayView line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Characters that show nothing: blanks (Unicode White_Space) and the
// default-ignorable code points.
bool showsNothing(char32_t c) {
    static constexpr std::pair<char32_t, char32_t> kRanges[] = {
        {0x00, 0x00},     {0x09, 0x0D},       {0x20, 0x20},       {0x85, 0x85},       {0xA0, 0xA0},
        {0xAD, 0xAD},     {0x34F, 0x34F},     {0x61C, 0x61C},     {0x115F, 0x1160},   {0x1680, 0x1680},
        {0x17B4, 0x17B5}, {0x180B, 0x180F},   {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x206F},
        {0x3000, 0x3000}, {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},
        {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    return std::any_of(std::begin(kRanges), std::end(kRanges),
                       [c](const auto &range) { return c >= range.first && c <= range.second; });
}

// The bytes of what shows nothing at the start of text: a character of
// showsNothing in UTF-8, or a byte of a UTF-16 byte-order mark; 0 when the
// text starts with anything else.
qsizetype nothingShownAt(QByteArrayView text) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(text.at(i)); };
    const unsigned char lead = byte(0);
    if (lead == 0xFE || lead == 0xFF)
        return 1;
    const qsizetype length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || text.size() < length)
        return 0;
    char32_t c = lead & (0x7F >> (length == 1 ? 0 : length));
    for (qsizetype i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    return showsNothing(c) ? length : 0;
}

// The line without what shows nothing at its start, and without blanks at
// its end: what BEGIN and END are matched on.
QByteArrayView visibleText(QByteArrayView line) {
    for (qsizetype n = 0; !line.isEmpty() && (n = nothingShownAt(line)) > 0;)
        line = line.sliced(n);
    return line.trimmed();
}

// True when BEGIN:VCARD (in any case) is somewhere in text.
bool holdsBegin(QByteArrayView text) {
    constexpr QByteArrayView begin("BEGIN:VCARD");
    for (qsizetype i = 0; i + begin.size() <= text.size(); ++i)
        if ((text.at(i) | 0x20) == 'b' && text.sliced(i, begin.size()).compare(begin, Qt::CaseInsensitive) == 0)
            return true;
    return false;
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
    const auto shown = [&] { return shownText(address, ReasonTextLength); };
    for (const QChar c : address) {
        if (isControlCharacter(c.unicode()))
            return QStringLiteral("endereço \"%1\" com caracteres de controlo").arg(shown());
        if (smtp && (c == u',' || c == u';'))
            return QStringLiteral("endereço \"%1\" com separador (\",\" ou \";\")").arg(shown());
    }
    return QString();
}

// What a card's lines give, as they are read.
struct CardFields {
    Entry entry;
    QString version, uid, kind, structuredName;
    QStringList members; // raw MEMBER values
    QVarLengthArray<Email, 4> emails;
    bool hasName = false;
};

// A property's name (its group prefix dropped) and parameters: NAME=value,
// or a bare value (2.1: "INTERNET", "QUOTED-PRINTABLE").
struct PropertyHead {
    QByteArrayView name;
    std::span<const QByteArrayView> params; // views into the Parts given to readHead
    QString charset;
    bool quotedPrintable = false;
    bool base64 = false;
};

PropertyHead readHead(QByteArrayView text, Parts &parts) {
    splitOutsideQuotes(text, ';', parts);
    PropertyHead head;
    head.name = parts.front().trimmed();
    if (const qsizetype dot = head.name.lastIndexOf('.'); dot >= 0)
        head.name = head.name.sliced(dot + 1); // group prefix
    head.params = std::span<const QByteArrayView>(parts.data() + 1, size_t(parts.size() - 1));
    for (const QByteArrayView rawParam : head.params) {
        const qsizetype eq = rawParam.indexOf('=');
        const QByteArrayView key = eq < 0 ? QByteArrayView() : rawParam.first(eq).trimmed();
        const QByteArrayView value = (eq < 0 ? rawParam : rawParam.sliced(eq + 1)).trimmed();
        if (is(key, "CHARSET"))
            head.charset = unquote(QString::fromLatin1(rawParam.sliced(eq + 1)));
        else if ((key.isEmpty() || is(key, "ENCODING")) && is(value, "QUOTED-PRINTABLE"))
            head.quotedPrintable = true;
        else if ((key.isEmpty() || is(key, "ENCODING")) && (is(value, "BASE64") || is(value, "B")))
            head.base64 = true;
    }
    return head;
}

bool isUsed(QByteArrayView name) {
    return is(name, "VERSION") || is(name, "FN") || is(name, "N") || is(name, "EMAIL") || is(name, "KIND") ||
           is(name, "X-ADDRESSBOOKSERVER-KIND") || is(name, "MEMBER") || is(name, "X-ADDRESSBOOKSERVER-MEMBER") ||
           is(name, "UID");
}

// An EMAIL value with its preference and type from the parameters.
Email emailOf(const QString &value, std::span<const QByteArrayView> params) {
    Email email;
    email.address = unescape(value).trimmed();
    for (const QByteArrayView rawParam : params) {
        const qsizetype eq = rawParam.indexOf('=');
        const QString key = eq < 0 ? QStringLiteral("TYPE") : QString::fromUtf8(rawParam.first(eq)).trimmed().toUpper();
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
    return email;
}

// Takes one property's value into the card: decoded where it is used,
// checked as text where it is not. The reason to skip the card, "" when none.
QString readProperty(CardFields &card, const PropertyHead &head, QByteArrayView line, qsizetype colon) {
    const QByteArrayView name = head.name;
    if (!isUsed(name)) {
        // Values not used are not decoded; without a CHARSET or an encoding
        // they must still be UTF-8 text.
        if (head.charset.isEmpty() && !head.quotedPrintable && !line.isValidUtf8())
            return QStringLiteral("texto que não é UTF-8");
        return QString();
    }
    if (!line.first(colon).isValidUtf8())
        return QStringLiteral("texto que não é UTF-8");
    QByteArray unquoted; // the value's bytes once quoted-printable is decoded
    QByteArrayView rawValue = line.sliced(colon + 1);
    if (head.quotedPrintable)
        rawValue = unquoted = decodeQuotedPrintable(rawValue);
    const std::optional<QString> decoded = decodeCharset(rawValue, head.charset);
    if (!decoded)
        return head.charset.isEmpty()
                   ? QStringLiteral("texto que não é UTF-8")
                   : QStringLiteral("texto que não é %1").arg(shownText(head.charset, ReasonTextLength));
    const QString &value = *decoded;

    if (is(name, "VERSION")) {
        card.version = value.trimmed();
    } else if (is(name, "FN")) {
        card.entry.name = unescape(value).trimmed();
        card.hasName = !card.entry.name.isEmpty();
    } else if (is(name, "N")) {
        card.structuredName = value;
    } else if (is(name, "EMAIL")) {
        Email email = emailOf(value, head.params);
        if (email.address.isEmpty())
            return QString();
        if (QString problem = addressProblem(email.address, !email.x400); !problem.isEmpty())
            return problem;
        card.emails.append(std::move(email));
    } else if (is(name, "KIND") || is(name, "X-ADDRESSBOOKSERVER-KIND")) {
        card.kind = unescape(value).trimmed().toLower();
    } else if (is(name, "MEMBER") || is(name, "X-ADDRESSBOOKSERVER-MEMBER")) {
        const QString member = unescape(value).trimmed();
        if (startsWithIgnoringCase(member, "mailto:"))
            if (QString problem = addressProblem(member.mid(7).trimmed(), true); !problem.isEmpty())
                return problem;
        card.members << member;
    } else if (is(name, "UID")) {
        card.uid = unescape(value).trimmed();
        if (startsWithIgnoringCase(card.uid, "urn:uuid:"))
            card.uid = card.uid.mid(9);
    }
    return QString();
}

// The card's entry once every line is in: its version checked, its name
// (2.1 may carry only N), kind and addresses. The reason to skip it, "" when
// none.
QString finishCard(CardFields &card) {
    const QString &version = card.version;
    if (version != QLatin1String("2.1") && version != QLatin1String("3.0") && version != QLatin1String("4.0"))
        return version.isEmpty() ? QStringLiteral("sem VERSION")
                                 : QStringLiteral("versão %1").arg(shownText(version, ReasonTextLength));
    Entry &entry = card.entry;
    if (!card.hasName && version == QLatin1String("2.1")) {
        // 2.1 cards may carry only N: family;given;middle;prefix;suffix.
        const QStringList parts = card.structuredName.split(u';');
        QStringList shown;
        for (int i : {3, 1, 2, 0, 4})
            if (i < parts.size() && !parts.at(i).trimmed().isEmpty())
                shown << unescape(parts.at(i)).trimmed();
        entry.name = shown.join(u' ');
        card.hasName = !entry.name.isEmpty();
    }
    if (!card.hasName)
        return QStringLiteral("sem FN");

    if (card.kind == QLatin1String("group"))
        entry.kind = Entry::List;
    else if (card.kind.isEmpty() || card.kind == QLatin1String("individual") || card.kind == QLatin1String("org"))
        entry.kind = Entry::Contact;
    else
        entry.kind = Entry::Other;

    std::stable_sort(card.emails.begin(), card.emails.end(),
                     [](const Email &a, const Email &b) { return a.preference < b.preference; });
    for (const Email &email : card.emails) {
        if (entry.addresses.size() == 3)
            break;
        entry.addresses << Address{email.x400 ? QStringLiteral("X400") : QStringLiteral("SMTP"), email.address};
    }
    return QString();
}

// One card read a logical line at a time, as the lines come: nothing of a
// line is kept once it is read, so a card costs its fields, not its bytes.
class CardReader {
public:
    void line(QByteArrayView line) {
        if (!m_problem.isEmpty())
            return; // the card is skipped; the rest of it is not read
        const qsizetype colon = findOutsideQuotes(line, ':');
        if (colon < 0) {
            if (!m_inBase64) // 2.1: a base64 value goes on in lines of its own
                m_problem = QStringLiteral("linha sem \":\"");
            return;
        }
        const PropertyHead property = readHead(line.first(colon), m_head);
        m_inBase64 = property.base64;
        m_problem = readProperty(m_card, property, line, colon);
    }
    // The reason to skip the card, "" when none.
    QString finish() { return m_problem.isEmpty() ? finishCard(m_card) : m_problem; }
    CardFields &fields() { return m_card; }

private:
    CardFields m_card;
    bool m_inBase64 = false;
    Parts m_head; // the name, then the parameters
    QString m_problem;
};

} // namespace

// One file's lines, fed a piece at a time: physical lines are joined into
// logical ones, and each logical line is read into its card as it ends.
class CardLines {
public:
    CardLines(VCardParser &parser, const QString &fileName) : m_parser(parser), m_fileName(fileName) {}

    // Reads the complete lines of piece (all of it, the last line too, when
    // last) and returns how many bytes it used. What is kept of the piece is
    // copied before it returns, so the caller may overwrite the piece.
    qsizetype feed(QByteArrayView piece, bool last) {
        const qsizetype used = last ? piece.size() : piece.lastIndexOf('\n') + 1;
        if (used == 0 && !last)
            return 0;
        const QByteArrayView text = piece.first(used);
        for (qsizetype pos = 0; pos < text.size() || (last && pos == text.size());) {
            qsizetype end = text.indexOf('\n', pos);
            if (end < 0)
                end = text.size();
            physicalLine(text.sliced(pos, end - pos));
            pos = end + 1;
        }
        if (last)
            flush();
        else
            keep();
        return used;
    }

    // Ends the file: false when it held text but no BEGIN:VCARD.
    bool finish() {
        if (m_inCard)
            m_parser.m_skipped << Skipped{m_fileName, m_beginLine, QStringLiteral("sem END:VCARD")};
        return m_sawBegin || !m_sawText;
    }

private:
    // A line starting with a blank or tab continues the one before, and so
    // does the line after a quoted-printable value ending in "=" (a soft
    // break). Only a line that is joined is copied.
    void physicalLine(QByteArrayView line) {
        ++m_number;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith("\xEF\xBB\xBF")) // a byte-order mark: exports joined keep theirs
            line = line.sliced(3);
        if (m_haveCurrent && m_softBreak) {
            join();
            m_joined.chop(1);
            m_joined.append(line);
        } else if (m_haveCurrent && !line.isEmpty() && (line.front() == ' ' || line.front() == '\t')) {
            join();
            m_joined.append(line.sliced(1));
        } else {
            flush();
            m_current = line;
            m_currentLine = m_number;
            m_haveCurrent = true;
            m_isJoined = false;
            m_head = {};
        }
        const QByteArrayView logical = m_isJoined ? QByteArrayView(m_joined) : m_current;
        scanHead(logical);
        m_softBreak = m_head.quotedPrintable && logical.endsWith('=');
    }

    // Where the logical line's value starts, found by scanning each byte of
    // its head once however many lines it is joined from: a head read again
    // for every soft break made a long one cost its length times its lines.
    void scanHead(QByteArrayView logical) {
        for (; m_head.colon < 0 && m_head.scanned < logical.size(); ++m_head.scanned) {
            const char c = logical.at(m_head.scanned);
            if (c == '"') {
                m_head.quoted = !m_head.quoted;
            } else if (c == ':' && !m_head.quoted) {
                m_head.colon = m_head.scanned;
                m_head.quotedPrintable = hasQuotedPrintable(logical.first(m_head.colon));
            }
        }
    }

    void join() {
        if (!m_isJoined)
            m_joined = m_current.toByteArray();
        m_isJoined = true;
    }

    void flush() {
        if (!m_haveCurrent)
            return;
        m_haveCurrent = false;
        if (!m_isJoined)
            return take(m_current, m_currentLine);
        take(m_joined, m_currentLine);
        m_joined.clear();
    }

    // One logical line, with the number of its first line.
    void take(QByteArrayView line, int lineNumber) {
        if (isBlankLine(line))
            return;
        m_sawText = true;
        const QByteArrayView simple = visibleText(line);
        if (is(simple, "BEGIN:VCARD")) {
            if (m_inCard)
                m_parser.m_skipped << Skipped{m_fileName, m_beginLine, QStringLiteral("sem END:VCARD")};
            m_inCard = m_sawBegin = true;
            m_card.emplace();
            m_beginLine = lineNumber;
        } else if (!m_inCard) {
            // Text between cards; one that holds a BEGIN is a card not read.
            if (holdsBegin(line)) {
                m_sawBegin = true;
                m_parser.m_skipped << Skipped{m_fileName, lineNumber,
                                              QStringLiteral("BEGIN:VCARD com outro texto na linha")};
            }
        } else if (is(simple, "END:VCARD")) {
            if (const QString problem = m_card->finish(); !problem.isEmpty()) {
                m_parser.m_skipped << Skipped{m_fileName, m_beginLine, problem};
            } else {
                CardFields &card = m_card->fields();
                m_parser.addCard(std::move(card.entry), card.uid, std::move(card.members));
            }
            m_card.reset();
            m_inCard = false;
        } else {
            m_card->line(line);
        }
    }

    // Copies the logical line read so far, the one thing that still points
    // into the piece: the card's finished lines are read already.
    void keep() {
        if (m_haveCurrent)
            join();
    }

    VCardParser &m_parser;
    const QString &m_fileName;
    bool m_sawBegin = false, m_sawText = false, m_inCard = false;
    std::optional<CardReader> m_card; // the open card
    int m_beginLine = 0;
    // The logical line: a view into the piece, or m_joined once it is joined
    // from several lines or kept past a piece.
    QByteArrayView m_current;
    QByteArray m_joined;
    int m_currentLine = 0, m_number = 0;
    bool m_haveCurrent = false, m_isJoined = false, m_softBreak = false;
    struct {
        qsizetype scanned = 0, colon = -1;
        bool quoted = false, quotedPrintable = false;
    } m_head;
};

VCardParser::Outcome VCardParser::read(fs::RegularFile &file, qint64 limit, const QString &fileName, QString *error,
                                       qint64 *bytes) {
    // What the file adds is dropped again when it fails.
    const qsizetype entries = m_entries.size(), pending = m_pendingMembers.size(), uids = m_uids.size(),
                    skipped = m_skipped.size();
    const auto drop = [&](Outcome outcome) {
        m_entries.resize(entries);
        m_pendingMembers.resize(pending);
        m_skipped.resize(skipped);
        // Keys first: they are views of m_uids.
        for (qsizetype i = uids; i < m_uids.size(); ++i)
            m_byUid.remove(m_uids.at(i));
        m_uids.resize(uids);
        return outcome;
    };
    // A piece at a time after what was kept of the last; a line longer than
    // a piece is read in steps that double it.
    QByteArray buffer;
    qsizetype kept = 0;
    qint64 total = 0;
    if (bytes)
        *bytes = 0;
    bool first = true;
    CardLines lines(*this, fileName);
    for (;;) {
        buffer.resize(kept + std::max(m_pieceSize, kept));
        // One byte past the limit at most, to tell a file that goes on.
        const qint64 wanted = std::min<qint64>(buffer.size() - kept, limit + 1 - total);
        const qint64 got = file.read(buffer.data() + kept, wanted, error);
        if (got < 0)
            return drop(Outcome::Failed);
        if (got == 0)
            break;
        total += got;
        if (bytes)
            *bytes = total;
        if (total > limit)
            return drop(Outcome::TooLarge);
        kept += got;
        const QByteArrayView piece(buffer.constData(), kept);
        // The UID index is sized once, for the first file, from the first
        // piece's cards: each time it grows it reads every key again.
        if (std::exchange(first, false) && m_byUid.isEmpty())
            m_byUid.reserve(qsizetype(piece.count("BEGIN:VCARD") * std::max<qint64>(1, file.size() / kept)));
        const qsizetype used = lines.feed(piece, false);
        std::memmove(buffer.data(), buffer.constData() + used, std::size_t(kept - used));
        kept -= used;
    }
    lines.feed(QByteArrayView(buffer.constData(), kept), true);
    if (!lines.finish())
        return drop(Outcome::NotVCard);
    return Outcome::Read;
}

void VCardParser::addCard(Entry &&entry, const QString &uid, QStringList &&members) {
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

QString notRegularReason() { return QStringLiteral("não é um ficheiro regular"); }

QString tooLargeReason() { return QStringLiteral("tem mais de %1 MiB").arg(VCardSource::MaxFileSize / (1024 * 1024)); }

// Opens a book file: a regular file (after links) of at most
// VCardSource::MaxFileSize bytes; a FIFO, a device or a folder is refused
// without waiting. False with the reason shown for the file otherwise.
bool openBookFile(fs::RegularFile &file, const QString &path, QString &reason) {
    QString error;
    switch (file.open(path, &error)) {
    case fs::RegularFile::OpenResult::Opened: break;
    case fs::RegularFile::OpenResult::Failed:
        reason = QStringLiteral("não é possível abrir: %1").arg(error);
        return false;
    case fs::RegularFile::OpenResult::NotRegular: reason = notRegularReason(); return false;
    }
    if (file.size() > VCardSource::MaxFileSize) {
        reason = tooLargeReason();
        return false;
    }
    return true;
}

// Reads the file's cards into parser, with the reason shown for the file when
// it is too large or fails (the caller tells a file that is not a book).
VCardParser::Outcome readBookFile(VCardParser &parser, fs::RegularFile &file, qint64 limit, const QString &name,
                                  QString &reason, qint64 *bytes = nullptr) {
    QString error;
    const VCardParser::Outcome outcome = parser.read(file, limit, name, &error, bytes);
    switch (outcome) {
    case VCardParser::Outcome::Read:
    case VCardParser::Outcome::NotVCard: break;
    case VCardParser::Outcome::TooLarge: reason = tooLargeReason(); break;
    case VCardParser::Outcome::Failed: reason = QStringLiteral("erro de leitura: %1").arg(error); break;
    }
    return outcome;
}

} // namespace

ContactBook VCardSource::read() {
    // The path and the setting that names it, without brackets: the error's
    // own text puts this one in brackets.
    const QString where = QStringLiteral("\"%1\", da definição [Contactos] Origem").arg(m_path);
    const QFileInfo info(m_path);
    if (m_path.trimmed().isEmpty() || !info.exists())
        throw Error(errors::FileNotFound, QStringLiteral("A origem dos contactos %1, não existe").arg(where));
    if (info.isDir())
        return readFolder(where);
    // One book file: what cannot be read fails the read.
    VCardParser parser;
    QString reason;
    fs::RegularFile file;
    const auto unreadable = [&] {
        return Error(errors::PermissionDenied,
                     QStringLiteral("Não é possível ler o ficheiro de contactos %1: %2").arg(where, reason));
    };
    if (!openBookFile(file, m_path, reason))
        throw unreadable();
    switch (readBookFile(parser, file, MaxFileSize, info.fileName(), reason)) {
    case VCardParser::Outcome::Read: break;
    case VCardParser::Outcome::NotVCard:
        throw Error(errors::InvalidFileFormat, QStringLiteral("O ficheiro %1, não é um ficheiro vCard").arg(where));
    case VCardParser::Outcome::TooLarge:
    case VCardParser::Outcome::Failed: throw unreadable();
    }
    return parser.finish();
}

ContactBook VCardSource::readFolder(const QString &where) {
    const QFileInfo info(m_path);
    if (!info.isReadable() || !info.isExecutable())
        throw Error(errors::PermissionDenied, QStringLiteral("Não é possível ler a pasta de contactos %1").arg(where));
    // A file that cannot be read is left out with its reason, the others
    // make the book. FIFOs, devices and broken links are listed too
    // (System), so that they are reported. Each file is read once, whatever
    // names or links lead to it, and the folder as a whole is bounded as one
    // file is: every byte read counts towards the total, whatever becomes of
    // its file (a file may read on past its size at open), and a file that
    // would pass the total, or comes once it is reached, is left out, named.
    VCardParser parser;
    QString reason;
    QDir dir(m_path);
    QList<Skipped> unreadable;
    QHash<std::pair<dev_t, ino_t>, QString> seen;
    qint64 total = 0;
    for (const QFileInfo &entry :
         dir.entryInfoList({QStringLiteral("*.vcf")}, QDir::Files | QDir::System, QDir::Name)) {
        const QString name = entry.fileName();
        // What the listing already shows is no regular file (a FIFO, a
        // device) is left out unopened: a folder of many costs no open each.
        if (entry.exists() && !entry.isFile()) {
            unreadable << Skipped{name, 0, notRegularReason()};
            continue;
        }
        fs::RegularFile file;
        if (!openBookFile(file, dir.filePath(name), reason)) {
            unreadable << Skipped{name, 0, reason};
            continue;
        }
        if (const auto first = seen.constFind(file.identity()); first != seen.constEnd()) {
            unreadable << Skipped{name, 0, QStringLiteral("é o mesmo ficheiro que %1, já lido").arg(*first)};
            continue;
        }
        seen.insert(file.identity(), name);
        const auto overTotal = [&] {
            unreadable << Skipped{name, 0,
                                  QStringLiteral("deixado de fora: a pasta passaria o total de %1 MiB")
                                      .arg(MaxFolderSize / (1024 * 1024))};
        };
        const qint64 left = MaxFolderSize - total;
        if (left <= 0 || file.size() > left) {
            overTotal();
            continue;
        }
        // A file that reads past what the folder has left is left out whole.
        qint64 bytes = 0;
        const VCardParser::Outcome outcome =
            readBookFile(parser, file, std::min(MaxFileSize, left), name, reason, &bytes);
        total += bytes;
        switch (outcome) {
        case VCardParser::Outcome::Read: break;
        case VCardParser::Outcome::NotVCard:
            unreadable << Skipped{name, 0, QStringLiteral("não é um ficheiro vCard")};
            break;
        case VCardParser::Outcome::TooLarge:
            if (left < MaxFileSize)
                overTotal();
            else
                unreadable << Skipped{name, 0, reason};
            break;
        case VCardParser::Outcome::Failed: unreadable << Skipped{name, 0, reason}; break;
        }
    }
    ContactBook book = parser.finish();
    book.skipped = unreadable + book.skipped;
    return book;
}

} // namespace zp::contacts
