#include "platform/contacts/vcard.h"

#include "platform/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <algorithm>

namespace zp::contacts {

namespace {

constexpr int InvalidFileFormat = errors::InvalidFileFormat;
constexpr int NoPreference = 101; // after every PREF (1..100)

bool isBlankLine(const QByteArray &line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// The position of the first c outside double quotes, -1 when none.
qsizetype findOutsideQuotes(const QByteArray &text, char c, qsizetype from = 0) {
    bool quoted = false;
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text.at(i) == '"')
            quoted = !quoted;
        else if (text.at(i) == c && !quoted)
            return i;
    }
    return -1;
}

QList<QByteArray> splitOutsideQuotes(const QByteArray &text, char c) {
    QList<QByteArray> parts;
    qsizetype start = 0;
    for (qsizetype at = findOutsideQuotes(text, c); at >= 0; at = findOutsideQuotes(text, c, start)) {
        parts << text.mid(start, at - start);
        start = at + 1;
    }
    parts << text.mid(start);
    return parts;
}

QString unescape(const QString &value) {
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

} // namespace

bool VCardParser::parse(const QByteArray &bytes, const QString &fileName) {
    // Physical lines, then logical (unfolded) lines with the number of their first line.
    QList<QByteArray> logical;
    QList<int> lineOf;
    int number = 0;
    for (QByteArray line : bytes.split('\n')) {
        ++number;
        if (line.endsWith('\r'))
            line.chop(1);
        if (!logical.isEmpty() && !line.isEmpty() && (line.at(0) == ' ' || line.at(0) == '\t')) {
            logical.last() += line.mid(1);
            continue;
        }
        logical << line;
        lineOf << number;
    }

    bool sawBegin = false, sawText = false, inCard = false;
    QList<QByteArray> card;
    int beginLine = 0;
    for (qsizetype i = 0; i < logical.size(); ++i) {
        const QByteArray &line = logical.at(i);
        if (isBlankLine(line))
            continue;
        sawText = true;
        const QByteArray simple = line.trimmed().toUpper();
        if (simple == "BEGIN:VCARD") {
            if (inCard)
                m_skipped << Skipped{fileName, beginLine, QStringLiteral("sem END:VCARD")};
            inCard = sawBegin = true;
            card.clear();
            beginLine = lineOf.at(i);
        } else if (!inCard) {
            continue; // text between cards
        } else if (simple == "END:VCARD") {
            addCard(card, fileName, beginLine);
            inCard = false;
        } else {
            card << line;
        }
    }
    if (inCard)
        m_skipped << Skipped{fileName, beginLine, QStringLiteral("sem END:VCARD")};
    return sawBegin || !sawText;
}

void VCardParser::addCard(const QList<QByteArray> &lines, const QString &fileName, int beginLine) {
    const auto skip = [&](const QString &reason) { m_skipped << Skipped{fileName, beginLine, reason}; };
    Entry entry;
    QString version, uid, kind;
    QStringList members;
    QList<Email> emails;
    bool hasName = false;

    for (const QByteArray &line : lines) {
        const qsizetype colon = findOutsideQuotes(line, ':');
        if (colon < 0)
            return skip(QStringLiteral("linha sem \":\""));
        QList<QByteArray> head = splitOutsideQuotes(line.left(colon), ';');
        QByteArray name = head.takeFirst().trimmed().toUpper();
        if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0)
            name = name.mid(dot + 1); // group prefix
        const bool used = name == "VERSION" || name == "FN" || name == "EMAIL" || name == "KIND" ||
                          name == "X-ADDRESSBOOKSERVER-KIND" || name == "MEMBER" ||
                          name == "X-ADDRESSBOOKSERVER-MEMBER" || name == "UID";
        // Every line must be UTF-8 text; the values of unused properties are not decoded further.
        bool utf8Ok = true;
        const auto decode = [&utf8Ok](const QByteArray &bytes) {
            QStringDecoder utf8(QStringDecoder::Utf8);
            QString out = utf8.decode(bytes);
            if (utf8.hasError())
                utf8Ok = false;
            return out;
        };
        const QString value = decode(line.mid(colon + 1));
        (void)decode(line.left(colon));
        if (!utf8Ok)
            return skip(QStringLiteral("texto que não é UTF-8"));
        if (!used)
            continue;

        if (name == "VERSION") {
            version = value.trimmed();
        } else if (name == "FN") {
            entry.name = unescape(value).trimmed();
            hasName = !entry.name.isEmpty();
        } else if (name == "EMAIL") {
            Email email;
            email.address = unescape(value).trimmed();
            for (const QByteArray &rawParam : head) {
                const qsizetype eq = rawParam.indexOf('=');
                const QString key =
                    eq < 0 ? QStringLiteral("TYPE") : QString::fromUtf8(rawParam.left(eq)).trimmed().toUpper();
                const QString values = QString::fromUtf8(eq < 0 ? rawParam : rawParam.mid(eq + 1));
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
            if (!email.address.isEmpty())
                emails << email;
        } else if (name == "KIND" || name == "X-ADDRESSBOOKSERVER-KIND") {
            kind = unescape(value).trimmed().toLower();
        } else if (name == "MEMBER" || name == "X-ADDRESSBOOKSERVER-MEMBER") {
            members << unescape(value).trimmed();
        } else if (name == "UID") {
            uid = unescape(value).trimmed();
            if (startsWithIgnoringCase(uid, "urn:uuid:"))
                uid = uid.mid(9);
        }
    }
    if (version != QLatin1String("3.0") && version != QLatin1String("4.0"))
        return skip(version.isEmpty() ? QStringLiteral("sem VERSION") : QStringLiteral("versão %1").arg(version));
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
    m_entries << entry;
    m_pendingMembers << (entry.kind == Entry::List ? members : QStringList());
    m_uids << uid.toLower();
}

ContactBook VCardParser::finish() {
    QHash<QString, qsizetype> byUid;
    for (qsizetype i = 0; i < m_uids.size(); ++i)
        if (!m_uids.at(i).isEmpty() && !byUid.contains(m_uids.at(i)))
            byUid.insert(m_uids.at(i), i);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        for (const QString &member : m_pendingMembers.at(i)) {
            if (startsWithIgnoringCase(member, "mailto:")) {
                const QString address = member.mid(7).trimmed();
                if (!address.isEmpty())
                    m_entries[i].members << address;
            } else if (startsWithIgnoringCase(member, "urn:uuid:")) {
                const auto found = byUid.constFind(member.mid(9).trimmed().toLower());
                if (found == byUid.constEnd())
                    continue;
                for (const Address &a : m_entries.at(*found).addresses) {
                    if (a.type == QLatin1String("SMTP")) {
                        m_entries[i].members << a.address;
                        break;
                    }
                }
            }
        }
    }
    ContactBook book{m_entries, m_skipped};
    m_entries.clear();
    m_pendingMembers.clear();
    m_uids.clear();
    m_skipped.clear();
    return book;
}

ContactBook VCardSource::read() {
    const QString where = QStringLiteral("\"%1\" (definição [Contactos] Origem)").arg(m_path);
    const QFileInfo info(m_path);
    if (m_path.trimmed().isEmpty() || !info.exists())
        throw Error(errors::FileNotFound, QStringLiteral("A origem dos contactos %1 não existe").arg(where));
    QStringList files;
    if (info.isDir()) {
        QDir dir(m_path);
        if (!info.isReadable() || !info.isExecutable())
            throw Error(errors::PermissionDenied,
                        QStringLiteral("Não é possível ler a pasta de contactos %1").arg(where));
        for (const QString &name : dir.entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name))
            files << dir.filePath(name);
    } else {
        files << m_path;
    }
    VCardParser parser;
    for (const QString &file : files) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw Error(
                errors::PermissionDenied,
                QStringLiteral("Não é possível ler o ficheiro de contactos \"%1\" (definição [Contactos] Origem)")
                    .arg(file));
        const QByteArray bytes = f.readAll();
        if (f.error() != QFileDevice::NoError)
            throw Error(
                errors::PermissionDenied,
                QStringLiteral("Não é possível ler o ficheiro de contactos \"%1\" (definição [Contactos] Origem)")
                    .arg(file));
        if (!parser.parse(bytes, QFileInfo(file).fileName()))
            throw Error(
                InvalidFileFormat,
                QStringLiteral("O ficheiro \"%1\" (definição [Contactos] Origem) não é um ficheiro vCard").arg(file));
    }
    return parser.finish();
}

} // namespace zp::contacts
