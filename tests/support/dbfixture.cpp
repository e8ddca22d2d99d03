/*
 * Runs two kinds of test database: a temporary SQLite file opened directly or through ODBC, and an
 * in-process fake TDS server on a loopback port that speaks enough of the wire protocol for a
 * driver to log in and run statements. The server's constructor starts an accept thread (serve),
 * which starts one thread per client running answer(): pre-login, login, then a loop that reads
 * each request message, records it, picks the first matching scripted Reply and encodes a token
 * stream back. Tests script replies before the driver sends the statement, then read back the last
 * login, the recorded requests and each connection's transaction depth. The client threads and the
 * test share these through m_mutex. Helpers in the anonymous namespace build packets and tokens,
 * parse batches and RPC parameters, and emulate a connection's transaction state.
 */
#include "support/dbfixture.h"

#include <QByteArray>
#include <QRegularExpression>

#include <cerrno>
#include <iconv.h>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zp::test {

TempDatabase::TempDatabase(DbPath path) : m_path(path) {}

// Each call returns the same test.db path inside m_folder, so every connection that open() makes
// reaches one shared database.
QString TempDatabase::file() const { return m_folder.file(QStringLiteral("test.db")); }

// The ODBC path reaches the same SQLite file through a driver connection string; any other DbPath
// uses the plain sqlite: prefix.
QString TempDatabase::serverName() const {
    if (m_path == DbPath::Odbc)
        return QStringLiteral("odbc:Driver=SQLite3;Database=") + file();
    return QStringLiteral("sqlite:") + file();
}

// Builds fresh options on each call from serverName(), so a DbPath chosen at construction decides
// which driver every open() uses.
db::ConnectionOptions TempDatabase::options() const {
    db::ConnectionOptions o;
    o.server = serverName();
    o.login = QStringLiteral("tester");
    o.connectionTimeout = 10;
    o.commandTimeout = 10;
    return o;
}

db::ConnectionOptions FakeTdsServer::loginOptions(int port, int commandTimeout) {
    db::ConnectionOptions o;
    o.server = QStringLiteral("127.0.0.1,%1").arg(port);
    o.login = QStringLiteral("sa");
    o.password = QStringLiteral("Segr3do");
    o.connectionTimeout = 5;
    o.commandTimeout = commandTimeout;
    return o;
}

// Opens a new connection on each call; run, exec and scalar each go through here and do not share
// a connection with one another.
db::Connection TempDatabase::open() const {
    db::Connection conn;
    conn.open(options());
    return conn;
}

// All statements run in order on one connection, so session state set by an earlier statement is
// seen by later ones in the same call.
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

// Writes the low 16 bits low byte first: 0x1234 becomes 34 12.
void putLe16(QByteArray &out, int v) { out.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); }

// Shifts the unsigned value so a negative number keeps its two's-complement bytes: -1 becomes ff
// ff ff ff.
void putLe32(QByteArray &out, qint32 v) {
    for (int i = 0; i < 4; ++i)
        out.append(char((quint32(v) >> (8 * i)) & 0xff));
}

// Emits each UTF-16 code unit little-endian, so a character outside the BMP comes out as its two
// surrogate units.
QByteArray utf16(const QString &text) {
    QByteArray out;
    for (QChar c : text)
        putLe16(out, c.unicode());
    return out;
}

// A TDS message in packets of at most 4096 bytes (the default packet size):
// type, status ("end of message" on the last), big-endian length, spid,
// packet number, window.
QByteArray tdsPacket(char type, const QByteArray &payload) {
    // Splits the payload into parts of at most 4088 bytes, which leaves room for the 8-byte
    // header. A 5000-byte payload becomes packet 1 (length 4096, status 0) and packet 2 (912 bytes
    // of data, length 920, status 1).
    constexpr int kPacket = 4096;
    QByteArray out;
    qsizetype at = 0;
    int number = 1;
    // The do-while emits one 8-byte packet with status 1 even for an empty payload, because at (0)
    // is already >= size (0).
    do {
        const QByteArray part = payload.mid(at, kPacket - 8);
        at += part.size();
        const int length = 8 + int(part.size());
        const bool last = at >= payload.size();
        out.append(type).append(char(last ? 1 : 0)).append(char(length >> 8)).append(char(length & 0xff));
        // The packet number is kept to its low byte, so it wraps after 255 packets.
        out.append(char(0)).append(char(0)).append(char(number++ & 0xff)).append(char(0));
        out.append(part);
    } while (at < payload.size());
    return out;
}

// Reads one whole message (its packets up to the last) into body; its type,
// or -1 when the peer went away.
int readTdsPacket(int fd, QByteArray *body = nullptr) {
    // Joins the payloads of every packet until one has status bit 0 set; the type returned is the
    // one in that last header.
    QByteArray message;
    for (;;) {
        unsigned char header[8];
        // MSG_WAITALL blocks for the full header. A closed peer, a socket error or SO_RCVTIMEO
        // expiring returns a short count, and that becomes -1.
        if (::recv(fd, header, sizeof header, MSG_WAITALL) != ssize_t(sizeof header))
            return -1;
        // The big-endian length includes the 8 header bytes, so a header claiming 8 or less
        // carries no payload.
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
    // The token body is number (4), state (1), severity (1), message length in characters (2), the
    // message in UTF-16, a length-prefixed server name, an empty procedure name and the line
    // number (4). For the message "x" that is 24 bytes after 0xaa and the 2-byte length.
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
    // Lays out the DONE token as token byte, status (2), current command (2, zero) and an 8-byte
    // row count of zero. Callers pass 0 for success, 2 for an error, 0x10 after rows and 0x20 to
    // acknowledge a cancel.
    QByteArray out;
    out.append(char(0xfd));
    putLe16(out, status);
    putLe16(out, 0);
    out.append(8, char(0));
    return out;
}

// A text field of a login record: offset and length in characters at pos.
QString loginField(const QByteArray &login, int pos, bool scrambled = false) {
    // At pos the record holds a little-endian offset and a length in UTF-16 units. A record too
    // short for the pair or for the text they point at yields an empty string.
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
            // Undoes the scrambling: a stored 0xB3 XOR 0xA5 is 0x16, and swapping its nibbles
            // gives 0x61, the letter a.
            const quint8 x = quint8(b) ^ 0xa5;
            b = char(((x & 0x0f) << 4) | (x >> 4));
        }
    QString text;
    // Rebuilds UTF-16 code units from byte pairs; a trailing odd byte is dropped.
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8))));
    return text;
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a write to a closed peer
// into an error return instead of SIGPIPE, and that error makes the result false.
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

// SQL_Latin1_General_CP1_CI_AS: LCID 0x0409, case/kana/width ignored, sort 52.
const QByteArray kCollation = QByteArray::fromHex("0904d00034");
// Latin1_General_100_CI_AS_SC_UTF8: LCID 0x0409, the same flags and the UTF-8
// flag (bit 26), version 2, no sort id.
const QByteArray kUtf8Collation = QByteArray::fromHex("0904d02400");
// Latin1_General_100_CI_AS_SC, the closest one without UTF-8 (code page 1252).
const QByteArray kClosestCollation = QByteArray::fromHex("0904d02000");

// ENVCHANGE: the connection's collation (type 7).
QByteArray collationToken(const QByteArray &collation) {
    // The ENVCHANGE body is the type (7), the new value's length and bytes, and an old value of
    // length 0.
    QByteArray body;
    body.append(char(7)).append(char(collation.size())).append(collation).append(char(0));
    QByteArray out;
    out.append(char(0xe3));
    putLe16(out, int(body.size()));
    return out + body;
}

// Rows of varchar(max) columns (no DONE): one value a column in each row.
QByteArray tableRows(const QStringList &columns, const QList<QList<QByteArray>> &rows,
                     const QByteArray &collation = kCollation) {
    // Every column is declared as a nullable varchar(max) in the given collation. Every value is
    // sent as a PLP stream, so rows must hold exactly one value per column for the client to parse
    // them.
    QByteArray out;
    out.append(char(0x81)); // COLMETADATA
    putLe16(out, int(columns.size()));
    for (const QString &name : columns) {
        putLe32(out, 0);        // user type
        putLe16(out, 0x0009);   // nullable, updatable unknown
        out.append(char(0xa7)); // BIGVARCHAR
        putLe16(out, 0xffff);   // (max): PLP value
        out.append(collation);
        out.append(char(name.size())).append(utf16(name));
    }
    for (const QList<QByteArray> &row : rows) {
        out.append(char(0xd1)); // ROW
        for (const QByteArray &value : row) {
            // A PLP value is its 8-byte total length, one chunk (4-byte length plus data) and a
            // zero chunk length. "abc" becomes 03 and seven zeros, 03 00 00 00, abc, then 00 00 00
            // 00.
            const quint64 total = quint64(value.size());
            for (int i = 0; i < 8; ++i)
                out.append(char((total >> (8 * i)) & 0xff));
            // An empty value has total 0 and only the terminator, which the client reads as an
            // empty string, not as null.
            if (!value.isEmpty()) {
                putLe32(out, qint32(value.size()));
                out.append(value);
            }
            putLe32(out, 0); // PLP terminator
        }
    }
    return out;
}

// Rows of one varchar(max) column named "Valor", one row per value (no DONE).
QByteArray textRows(const QList<QByteArray> &values, const QByteArray &collation = kCollation) {
    // Each value becomes its own one-column row, so {"a","b"} answers two rows under the column
    // Valor.
    QList<QList<QByteArray>> rows;
    for (const QByteArray &value : values)
        rows << QList<QByteArray>{value};
    return tableRows({QStringLiteral("Valor")}, rows, collation);
}

// A column's metadata entry: user type, flags (nullable), the type's own
// bytes, the name.
QByteArray columnEntry(const QByteArray &typeInfo, const QString &name) {
    // Writes the same user type and nullable flags as tableRows, so the typeInfo bytes decide the
    // column's type.
    QByteArray out;
    putLe32(out, 0);
    putLe16(out, 0x0009);
    out.append(typeInfo);
    out.append(char(name.size())).append(utf16(name));
    return out;
}

// UTF-8 bytes in code page 1252, '?' for a character it has no place for,
// as the server converts a text into a collation's code page.
QByteArray toCp1252(const QByteArray &utf8) {
    // Converts one character at a time, so a character code page 1252 cannot hold becomes a single
    // '?' while the rest still converts. UTF-8 c3 a9 (é) becomes e9; a CJK character becomes '?'.
    QByteArray out;
    for (const QChar ch : QString::fromUtf8(utf8)) {
        const QByteArray one = QString(ch).toUtf8();
        char converted[8];
        char *from = const_cast<char *>(one.constData());
        size_t fromLeft = size_t(one.size());
        char *to = converted;
        size_t toLeft = sizeof converted;
        iconv_t cd = iconv_open("CP1252", "UTF-8");
        const bool ok = iconv(cd, &from, &fromLeft, &to, &toLeft) != size_t(-1);
        iconv_close(cd);
        out += ok ? QByteArray(converted, qsizetype(sizeof converted - toLeft)) : QByteArray("?");
    }
    return out;
}

// The items of a select list, split at the commas outside parentheses.
QStringList selectItems(const QString &text) {
    // Drops a leading "select" and then splits. "select a, f(b, c), 'x,y'" gives the items a, f(b,
    // c) and 'x,y'.
    QString list = text.trimmed();
    if (list.startsWith(QLatin1String("select"), Qt::CaseInsensitive))
        list = list.mid(6);
    QStringList items;
    QString current;
    int depth = 0;
    bool quoted = false;
    for (const QChar c : list) {
        // A quote flips the quoted state, so a doubled quote inside a literal flips it twice and
        // stays inside. Parentheses and commas between quotes are ignored.
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && c == u'(')
            ++depth;
        else if (!quoted && c == u')')
            --depth;
        // Only a comma at depth 0 outside quotes ends an item; the comma itself is not kept.
        if (!quoted && depth == 0 && c == u',') {
            items << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    items << current.trimmed();
    return items;
}

// The answer to a select of the database collation's code page (and of the
// closest collation's, and text literals converted to varchar), as SQL
// Server gives it: COLLATIONPROPERTY is a sql_variant (an int inside),
// CONVERT(int, ...) an int, a varchar in the session's collation.
QByteArray codePageRows(const QString &text, int databaseCodePage, bool known, const QByteArray &collation,
                        bool closest) {
    // Builds one column per select item, named c1, c2 and so on in order, and at most one row. The
    // metadata is built even when no row is sent.
    QByteArray metadata, row;
    int columns = 0;
    static const QRegularExpression literal(
        QStringLiteral("^convert\\s*\\(\\s*varchar\\s*\\((\\d+)\\)\\s*,\\s*0x([0-9a-f]*)\\s*\\)$"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString &item : selectItems(text)) {
        ++columns;
        const QString name = QStringLiteral("c%1").arg(columns);
        if (item.contains(QLatin1String("'CodePage'"), Qt::CaseInsensitive)) {
            // An item that also names '_UTF8' asks about the closest collation and gets 1252. Any
            // other item gets the database's code page: 1252 under Latin1, 65001 otherwise.
            const int page = item.contains(QLatin1String("'_UTF8'"), Qt::CaseInsensitive) ? 1252 : databaseCodePage;
            // A CONVERT(int, ...) item is typed INTN(4) with a length byte; a bare
            // COLLATIONPROPERTY is a sql_variant.
            if (item.startsWith(QLatin1String("convert(int"), Qt::CaseInsensitive)) {
                metadata += columnEntry(QByteArray::fromHex("2604"), name); // INTN(4)
                row.append(char(4));
                putLe32(row, page);
            } else {
                QByteArray type = QByteArray::fromHex("62"); // SSVARIANT, 8009 bytes at most
                putLe32(type, 8009);
                metadata += columnEntry(type, name);
                // The sql_variant's length 6 counts the base-type byte, the property-count byte
                // and the 4-byte int.
                putLe32(row, 6);
                row.append(char(0x38)).append(char(0)); // base type INT4, no properties
                putLe32(row, page);
            }
        } else if (const auto m = literal.match(item); m.hasMatch()) {
            QByteArray type = QByteArray::fromHex("a7");
            putLe16(type, m.captured(1).toInt());
            type.append(collation);
            metadata += columnEntry(type, name);
            QByteArray value = QByteArray::fromHex(m.captured(2).toLatin1());
            // Under the closest collation the server stores text in code page 1252, so 0xc3a9
            // comes back as the single byte e9.
            if (closest)
                value = toCp1252(value);
            putLe16(row, int(value.size()));
            row.append(value);
        } else {
            // Any other item is typed as a nullable int and sent as null (length byte 0).
            metadata += columnEntry(QByteArray::fromHex("2604"), name);
            row.append(char(0)); // null
        }
    }
    QByteArray out;
    out.append(char(0x81));
    putLe16(out, columns);
    out += metadata;
    // When m_codePageKnown is false the answer has columns but no rows.
    if (known)
        out.append(char(0xd1)).append(row);
    return out;
}

// A DONE token (or DONEINPROC, 0xff) reporting `rows` rows: DONE_COUNT, and
// DONE_MORE inside a procedure (its end follows).
QByteArray countToken(char token, qint64 rows) {
    // The status is 0x11 (DONE_COUNT plus DONE_MORE) for DONEINPROC and 0x10 otherwise. The row
    // count follows as 8 little-endian bytes, so 3 rows gives 03 and seven zeros.
    QByteArray out;
    out.append(token);
    putLe16(out, token == char(0xff) ? 0x11 : 0x10);
    putLe16(out, 0);
    for (int i = 0; i < 8; ++i)
        out.append(char((quint64(rows) >> (8 * i)) & 0xff));
    return out;
}

// The end of a procedure call: RETURNSTATUS 0, DONEPROC.
QByteArray procedureEnd(int status) {
    // The status argument only sets the DONEPROC status word; the return value sent is always 0.
    QByteArray out;
    out.append(char(0x79));
    putLe32(out, 0);
    out.append(char(0xfe));
    putLe16(out, status);
    putLe16(out, 0);
    out.append(8, char(0));
    return out;
}

// ENVCHANGE for a transaction: begun (type 8, the descriptor as new value),
// committed (9) or rolled back (10, the descriptor as old value).
QByteArray transactionToken(int type, quint64 descriptor) {
    // A begin carries the descriptor as the new value (length 8) and an empty old value. A commit
    // or rollback carries an empty new value and the descriptor as the old value.
    QByteArray value;
    for (int i = 0; i < 8; ++i)
        value.append(char((descriptor >> (8 * i)) & 0xff));
    QByteArray body;
    body.append(char(type));
    if (type == 8)
        body.append(char(8)).append(value).append(char(0));
    else
        body.append(char(0)).append(char(8)).append(value);
    QByteArray out;
    out.append(char(0xe3));
    putLe16(out, int(body.size()));
    return out + body;
}

// Reads little-endian UTF-16 code units from byte pairs; an odd final byte is ignored.
QString fromUtf16(const QByteArray &bytes) {
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8))));
    return text;
}

// A cursor over a request's bytes; reading past the end sets failed.
struct ByteReader {
    // Holds a reference, so the reader must not outlive the QByteArray it was built on.
    const QByteArray &bytes;
    qsizetype at = 0;
    bool failed = false;
    // Reads width bytes little-endian (width at most 8). On overrun it moves to the end and
    // returns 0, so every later read fails too and callers only need to check failed once.
    quint64 le(int width) {
        if (at + width > bytes.size()) {
            failed = true;
            at = bytes.size();
            return 0;
        }
        quint64 v = 0;
        for (int i = 0; i < width; ++i)
            v |= quint64(quint8(bytes[at + i])) << (8 * i);
        at += width;
        return v;
    }
    // A negative count, for example from a bad length field, fails the same way as an overrun.
    QByteArray take(qsizetype n) {
        if (n < 0 || at + n > bytes.size()) {
            failed = true;
            at = bytes.size();
            return QByteArray();
        }
        const QByteArray out = bytes.mid(at, n);
        at += n;
        return out;
    }
    // The 4-byte total includes itself, so the cursor moves to start + total. A total under 4
    // leaves the cursor just after the 4 bytes read.
    void skipAllHeaders() {
        const qsizetype start = at;
        const quint64 total = le(4);
        if (total >= 4)
            at = start + qsizetype(total);
    }
};

// One RPC parameter's type and value (the types FreeTDS sends for ODBC
// bindings); false when the type is not one read here.
bool readParam(ByteReader &r, FakeTdsServer::Param &p) {
    // The name length is in characters, so twice that many bytes are taken. An unnamed parameter
    // has length 0 and an empty name.
    p.name = fromUtf16(r.take(2 * qsizetype(r.le(1))));
    r.le(1); // status
    p.type = int(r.le(1));
    // A total of all ones marks null. Otherwise chunks are joined until a zero-length chunk or a
    // failed read ends the loop.
    const auto plp = [&] {
        const quint64 total = r.le(8);
        if (total == ~quint64(0)) {
            p.isNull = true;
            return;
        }
        for (quint64 chunk; (chunk = r.le(4)) != 0 && !r.failed;)
            p.value += r.take(qsizetype(chunk));
    };
    // Fixed-length types take 1, 2, 4 or 8 bytes with no length prefix. Every branch reports
    // failure only through the reader, so a truncated request returns false.
    switch (p.type) {
    case 0x1f: p.isNull = true; return !r.failed; // NULLTYPE
    case 0x30:
    case 0x32: p.value = r.take(1); return !r.failed;
    case 0x34: p.value = r.take(2); return !r.failed;
    case 0x38:
    case 0x3b:
    case 0x3a:
    case 0x7a: p.value = r.take(4); return !r.failed;
    case 0x7f:
    case 0x3e:
    case 0x3d:
    case 0x3c: p.value = r.take(8); return !r.failed;
    case 0x26:
    case 0x68:
    case 0x6d:
    case 0x6e:
    case 0x6f:
    // The first byte is the declared maximum and is skipped; a value length of 0 marks null.
    case 0x24: { // n-types: max length, value length
        r.le(1);
        const int n = int(r.le(1));
        p.isNull = n == 0;
        p.value = r.take(n);
        return !r.failed;
    }
    case 0x6a:
    case 0x6c: { // decimal, numeric
        // Skips the three declaration bytes before the value length.
        r.le(3);
        const int n = int(r.le(1));
        p.isNull = n == 0;
        p.value = r.take(n);
        return !r.failed;
    }
    case 0x28: { // date
        const int n = int(r.le(1));
        p.isNull = n == 0;
        p.value = r.take(n);
        return !r.failed;
    }
    case 0x29:
    case 0x2a:
    case 0x2b: { // time, datetime2, datetimeoffset: scale
        r.le(1);
        const int n = int(r.le(1));
        p.isNull = n == 0;
        p.value = r.take(n);
        return !r.failed;
    }
    case 0xa5:
    case 0xad:
    case 0xa7:
    case 0xaf:
    case 0xe7:
    case 0xef: {
        // A maximum of 0xffff marks a (max) type sent as PLP. Every code here except 0xa5 and 0xad
        // is followed by 5 collation bytes, which are skipped. Otherwise a 2-byte length of 0xffff
        // marks null.
        const quint64 max = r.le(2);
        if (p.type != 0xa5 && p.type != 0xad)
            r.take(5); // collation
        if (max == 0xffff) {
            plp();
        } else {
            const quint64 n = r.le(2);
            p.isNull = n == 0xffff;
            if (!p.isNull)
                p.value = r.take(qsizetype(n));
        }
        return !r.failed;
    }
    case 0x22:
    case 0x23:
    case 0x63: { // image, text, ntext
        // Skips the 4-byte maximum length. Codes other than 0x22 carry 5 collation bytes, and a
        // 4-byte length of all ones marks null.
        r.le(4);
        if (p.type != 0x22)
            r.take(5);
        const quint64 n = r.le(4);
        p.isNull = n == 0xffffffffu;
        if (!p.isNull)
            p.value = r.take(qsizetype(n));
        return !r.failed;
    }
    // An unknown type stops the parameter loop in readRequest, so the parameters read before it
    // are kept.
    default: return false;
    }
}

// The transaction SQL Server keeps for one connection.
struct ServerTransaction {
    // Nested begins only raise the depth; only the outermost begin and the commit that brings it
    // back to 0 produce an environment change.
    int depth = 0; // @@TRANCOUNT
    // Grows by one on each outermost begin, so the first transaction on a connection has
    // descriptor 1 and the next has 2.
    quint64 descriptor = 0;

    // At depth 0 it sends ENVCHANGE 8; at depth 1 or more it only counts and returns nothing.
    QByteArray begin() {
        if (depth++ > 0)
            return QByteArray();
        ++descriptor;
        return transactionToken(8, descriptor);
    }
    // With depth 2 a commit only lowers the depth to 1 and returns nothing; the next commit sends
    // ENVCHANGE 9. Callers check that depth is above 0 first.
    QByteArray commit() { return --depth == 0 ? transactionToken(9, descriptor) : QByteArray(); }
    // A rollback ends every nesting level at once, as @@TRANCOUNT goes to 0.
    QByteArray rollback() {
        depth = 0;
        return transactionToken(10, descriptor);
    }
    static QByteArray none(bool commit) {
        return commit ? errorToken(3902, 16,
                                   QStringLiteral("The COMMIT TRANSACTION request has no corresponding "
                                                  "BEGIN TRANSACTION."))
                      : errorToken(3903, 16,
                                   QStringLiteral("The ROLLBACK TRANSACTION request has no corresponding "
                                                  "BEGIN TRANSACTION."));
    }
    // A commit or rollback: its environment change, or 3902/3903 when no
    // transaction is open; then a new transaction when asked.
    QByteArray end(bool commitIt, bool beginNew) {
        // With no transaction open it answers the error and a DONE with the error bit. Otherwise
        // it ends the transaction and, if asked, begins the next one before the final DONE.
        QByteArray out;
        if (depth == 0)
            return none(commitIt) + doneToken(2);
        out += commitIt ? commit() : rollback();
        if (beginNew)
            out += begin();
        return out + doneToken(0);
    }

    // A statement that ends the transaction the way SQL Server does with
    // XACT_ABORT off: a deadlock's victim, a batch-aborting conversion error,
    // a trigger that rolled back.
    static bool endsTransaction(int error) {
        return error == 1205 || error == 241 || error == 242 || error == 245 || error == 8114 || error == 3609;
    }

    // The answer to a request that begins, commits or rolls back a
    // transaction (a batch of such statements and settings, read statement
    // after statement, or a transaction manager request), or asks for
    // @@TRANCOUNT; nothing for any other.
    std::optional<QByteArray> answer(int type, const QByteArray &body, const QString &text) {
        // Transaction-manager requests carry ALL_HEADERS, then a 2-byte request code.
        if (type == 0x0e) {
            ByteReader r{body};
            r.skipAllHeaders();
            const int request = int(r.le(2));
            if (request == 5) // TM_BEGIN_XACT
                return begin() + doneToken(0);
            if (request != 7 && request != 8) // TM_COMMIT_XACT, TM_ROLLBACK_XACT
                return doneToken(0);
            r.take(2 * qsizetype(r.le(1))); // name
            // Bit 0 of the flags byte after the name asks for a new transaction to start at once.
            const bool beginNew = (r.le(1) & 1) != 0;
            return end(request == 7, beginNew);
        }
        static const QRegularExpression count(QStringLiteral("^\\s*select\\s+@@trancount\\s*$"),
                                              QRegularExpression::CaseInsensitiveOption);
        // Asked in a batch or a prepared statement's call alike.
        if ((type == 0x01 || type == 0x03) && count.match(text).hasMatch())
            return textRows({QByteArray::number(depth)}) + doneToken(0x10);
        // From here on, only SQL batches are parsed; other RPCs fall through to the scripted
        // replies.
        if (type != 0x01)
            return std::nullopt;
        static const QRegularExpression conditional(
            QStringLiteral("^\\s*if\\s+@@trancount\\s*>\\s*0\\s+rollback(\\s+tran(saction)?)?\\s*$"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression raises(
            QStringLiteral("^\\s*if\\s+@@trancount\\s*>\\s*0\\s+raiserror\\s*\\(\\s*'([^']*)'"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression begins(QStringLiteral("^\\s*begin\\s+tran(saction)?\\s*$"),
                                               QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression commits(QStringLiteral("^\\s*commit(\\s+tran(saction)?)?\\s*$"),
                                                QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression rollsBack(QStringLiteral("^\\s*rollback(\\s+tran(saction)?)?\\s*$"),
                                                  QRegularExpression::CaseInsensitiveOption);
        QByteArray out;
        bool failed = false;
        bool handled = false;
        // Each ;-separated statement is matched alone. "begin tran; commit" yields the begin's
        // change, then the commit's, then DONE 0. Statements that match no pattern add nothing.
        for (const QString &statement : text.split(u';')) {
            if (conditional.match(statement).hasMatch()) {
                handled = true;
                // With no transaction open the conditional rollback adds nothing and is not an
                // error.
                if (depth > 0)
                    out += rollback();
            } else if (const auto raised = raises.match(statement); raised.hasMatch()) {
                handled = true;
                if (depth > 0) {
                    // The captured text is the message up to its closing quote, sent as user error
                    // 50000.
                    out += errorToken(50000, 16, raised.captured(1));
                    failed = true;
                }
            } else if (begins.match(statement).hasMatch()) {
                handled = true;
                out += begin();
            } else if (commits.match(statement).hasMatch() || rollsBack.match(statement).hasMatch()) {
                // 3902 and 3903 end the statement, not the batch.
                handled = true;
                const bool commitIt = commits.match(statement).hasMatch();
                if (depth == 0) {
                    out += none(commitIt);
                    failed = true;
                } else {
                    out += commitIt ? commit() : rollback();
                }
            }
        }
        // A batch with no transaction statement gets nullopt, so the caller goes on to its other
        // answers.
        if (!handled)
            return std::nullopt;
        return out + doneToken(failed ? 2 : 0);
    }
};

// Reads a batch or an RPC into a request.
FakeTdsServer::Request readRequest(int type, const QByteArray &body) {
    // Records the raw body for every type. Only a batch (0x01) or an RPC (0x03) also fills in
    // text, procedure or parameters.
    FakeTdsServer::Request request;
    request.type = type;
    request.raw = body;
    ByteReader r{body};
    if (type == 0x01) {
        r.skipAllHeaders();
        // A batch's text is everything after ALL_HEADERS, read as UTF-16.
        request.text = fromUtf16(body.mid(r.at));
    } else if (type == 0x03) {
        r.skipAllHeaders();
        const quint64 nameLength = r.le(2);
        // A name length of 0xffff is followed by a procedure id, which is recorded as "#" plus the
        // id, for example #13.
        request.procedure =
            nameLength == 0xffff ? QStringLiteral("#%1").arg(r.le(2)) : fromUtf16(r.take(2 * qsizetype(nameLength)));
        r.le(2); // option flags
        // Reads parameters until the body ends, a read fails or a type is not read here.
        while (!r.failed && r.at < body.size()) {
            FakeTdsServer::Param p;
            if (!readParam(r, p))
                break;
            request.params << p;
        }
        // sp_prepexec (13) and sp_prepare (11) declare the parameters first.
        const bool declaresFirst = request.procedure == QLatin1String("#13") ||
                                   request.procedure == QLatin1String("#11") ||
                                   request.procedure.startsWith(QLatin1String("sp_prep"), Qt::CaseInsensitive);
        // Takes the first parameter of the three listed text types; for the preparing procedures
        // it skips the first such parameter and takes the second. request.text stays empty when
        // there is none.
        int texts = 0;
        for (const FakeTdsServer::Param &p : std::as_const(request.params))
            if ((p.type == 0xe7 || p.type == 0xef || p.type == 0x63) && ++texts > (declaresFirst ? 1 : 0)) {
                request.text = fromUtf16(p.value);
                break;
            }
    }
    return request;
}

} // namespace

FakeTdsServer::FakeTdsServer(Logins logins) : m_logins(logins) {
    // Binds to the loopback address with port 0 so the system picks a free port, then getsockname
    // reports which one.
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // If any step fails, no thread starts and m_port keeps its initial value.
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_fd, 8) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return;
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { serve(); });
}

FakeTdsServer::~FakeTdsServer() {
    // The accept thread is joined before m_clients is walked, because serve() appends to m_clients
    // without the lock.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    {
        // Sessions a driver manager's pool still holds end with the stub.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int client : std::as_const(m_open))
            ::shutdown(client, SHUT_RDWR);
    }
    // Each client thread leaves its loop once its socket is shut down or its receive times out.
    for (std::thread &client : m_clients)
        client.join();
    // The listening socket is closed only after every thread that uses it has stopped.
    if (m_fd >= 0)
        ::close(m_fd);
}

// Returns a copy under the lock, as a client thread may be writing m_last.
FakeTdsServer::Login FakeTdsServer::lastLogin() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_last;
}

QList<FakeTdsServer::Request> FakeTdsServer::requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

// Keeps only batches and RPCs; an RPC without a text parameter adds an empty string.
QStringList FakeTdsServer::statements() const {
    QStringList out;
    for (const Request &r : requests())
        if (r.type == 0x01 || r.type == 0x03)
            out << r.text;
    return out;
}

// The other Reply fields keep their defaults from the declaration.
FakeTdsServer::Reply FakeTdsServer::reply(const QString &needle) {
    Reply r;
    r.needle = needle;
    return r;
}

// Replies are tried in registration order, so a reply added earlier with a broader needle takes
// precedence over this one.
void FakeTdsServer::failWhen(const QString &needle, int number, const QString &message, int severity, int times) {
    Reply r = reply(needle);
    r.error = number;
    r.severity = severity;
    r.message = message;
    r.times = times;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies << r;
}

// Matches by substring; the reply's times field keeps its default.
void FakeTdsServer::answerTextWhen(const QString &needle, const QByteArray &value) {
    Reply r = reply(needle);
    r.rows = {value};
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies << r;
}

// Sends the rows first, then the error, in the same answer.
void FakeTdsServer::rowsThenFailWhen(const QString &needle, const QList<QByteArray> &rows, int number,
                                     const QString &message, int times) {
    Reply r = reply(needle);
    r.rows = rows;
    r.error = number;
    r.message = message;
    r.times = times;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies << r;
}

// Fills columns, which answer() checks before plain rows, so this reply is sent as a multi-column
// table.
void FakeTdsServer::answerRowsWhen(const QString &needle, const QStringList &columns,
                                   const QList<QList<QByteArray>> &rows) {
    Reply r = reply(needle);
    r.columns = columns;
    r.table = rows;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies << r;
}

// Used once: the matching request closes the connection without any reply.
void FakeTdsServer::dropWhen(const QString &needle) {
    Reply r = reply(needle);
    r.drop = true;
    r.times = 1;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies << r;
}

// Matches only when the trimmed request text equals the text, ignoring case, and withholds the
// answer once.
void FakeTdsServer::silentWhenWhole(const QString &text) {
    Reply r = reply(text);
    r.silent = true;
    r.whole = true;
    r.times = 1;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies << r;
}

// Marks the last reply as whole after failWhen has added it, which takes a second lock.
void FakeTdsServer::failWhenWhole(const QString &text, int number, const QString &message, int times) {
    failWhen(text, number, message, 16, times);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies.last().whole = true;
}

// Reads the depth answer() stores before each reply, so a test reading it after the driver has the
// reply sees the depth that the reply left.
int FakeTdsServer::trancount(int connection) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_trancounts.value(connection);
}

void FakeTdsServer::setTrancount(int connection, int depth) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_trancounts[connection] = depth;
}

// Answers a row count: DONEINPROC then the procedure's end for an RPC, or DONE with DONE_COUNT for
// a batch.
void FakeTdsServer::affectWhen(const QString &needle, int rows) {
    Reply r = reply(needle);
    r.affected = rows;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies << r;
}

void FakeTdsServer::serve() {
    // The 100 ms poll wakes the loop so m_stop is checked even when no client connects.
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
        // Connections are numbered from 1 in accept order; the number keys requests and
        // trancounts.
        const int connection = ++m_connections;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open << client;
            m_openConnections << connection;
        }
        // On exit the thread removes its socket from m_open under the lock and closes it, so the
        // destructor only shuts down sockets still open.
        m_clients.emplace_back([this, client, connection] {
            answer(client, connection);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open.removeOne(client);
            m_openConnections.removeOne(connection);
            ::close(client);
        });
    }
}

void FakeTdsServer::answer(int client, int connection) {
    // Any first message other than pre-login (0x12) ends the session at once.
    if (readTdsPacket(client) != 0x12) // pre-login
        return;
    // Reads and discards until the peer closes, an error other than a timeout occurs, or m_stop is
    // set. A timeout (EAGAIN) re-checks m_stop.
    if (m_stallLogins) {
        char rest[64];
        for (ssize_t n; !m_stop && (n = ::recv(client, rest, sizeof rest, 0)) != 0;)
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                break;
        return;
    }
    // Pre-login answer: VERSION (6 bytes) and ENCRYPTION "not supported".
    QByteArray options;
    // Each option entry is token, big-endian offset (2) and length (2). Two entries and the 0xff
    // terminator take 11 bytes, so VERSION data starts at 11 and ENCRYPTION at 17.
    const int first = 2 * 5 + 1;
    options.append(char(0)).append(char(0)).append(char(first)).append(char(0)).append(char(6));
    options.append(char(1)).append(char(0)).append(char(first + 6)).append(char(0)).append(char(1));
    options.append(char(0xff));
    options.append(QByteArray::fromHex("0b0000000000"));
    options.append(char(2));
    if (!sendAll(client, tdsPacket(0x04, options)))
        return;
    QByteArray login;
    // The login record is kept whole so its fields can be read at fixed offsets.
    if (readTdsPacket(client, &login) != 0x10) // login
        return;
    // The version the client asked for (little-endian in the login record).
    const quint32 asked = login.size() >= 8 ? quint32(quint8(login[4])) | (quint32(quint8(login[5])) << 8) |
                                                  (quint32(quint8(login[6])) << 16) | (quint32(quint8(login[7])) << 24)
                                            : 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The three text fields come from the offset pairs at 40, 44 and 68; the one at 44 is
        // unscrambled.
        m_last = {loginField(login, 40), loginField(login, 44, true), loginField(login, 68), asked};
    }
    if (m_logins != Logins::Rejected) {
        const Collation mode = m_collation;
        // Latin1 uses kCollation, Utf8 uses kUtf8Collation, and any other mode uses
        // kClosestCollation. The same bytes go into the login's ENVCHANGE and every column the
        // session returns.
        const QByteArray collation = mode == Collation::Latin1 ? kCollation
                                     : mode == Collation::Utf8 ? kUtf8Collation
                                                               : kClosestCollation;
        const int databaseCodePage = mode == Collation::Latin1 ? 1252 : 65001;
        // The collation, LOGINACK (interface 1, the version asked for up to
        // the newest the stub speaks, big-endian; the product's name and
        // version), DONE.
        const quint32 version = qMin(asked, quint32(m_newestVersion));
        QByteArray ack;
        ack.append(char(1));
        for (int shift = 24; shift >= 0; shift -= 8)
            ack.append(char((version >> shift) & 0xff));
        const QString product = QStringLiteral("Microsoft SQL Server");
        ack.append(char(product.size())).append(utf16(product));
        ack.append(QByteArray::fromHex("0b000000"));
        QByteArray reply = collationToken(collation);
        reply.append(char(0xad));
        putLe16(reply, int(ack.size()));
        reply.append(ack).append(doneToken(0));
        if (!sendAll(client, tdsPacket(0x04, reply)))
            return;
        // The markers are in UTF-16 so they can be found directly in the raw body of a batch or an
        // RPC.
        const QByteArray silent = utf16(QStringLiteral("waitfor"));
        const QByteArray missing = utf16(QStringLiteral("NaoExiste"));
        const QByteArray syntax = utf16(QStringLiteral("selec "));
        const QByteArray codePage = utf16(QStringLiteral("'CodePage'"));
        static const QRegularExpression textSize(QStringLiteral("set\\s+textsize\\s+(\\d+)"),
                                                 QRegularExpression::CaseInsensitiveOption);
        // SET TEXTSIZE in any request changes the limit for later answers on this connection only.
        qint64 textLimit = 4096;
        ServerTransaction transaction;
        QByteArray body;
        // The count is kept before the answer leaves: the client may ask
        // for it as soon as it has the answer.
        const auto send = [&](const QByteArray &packet) {
            setTrancount(connection, transaction.depth);
            sendAll(client, packet);
        };
        // Ends when readTdsPacket returns -1: the client closed, the socket failed or the receive
        // timeout ran out.
        for (int type; (type = readTdsPacket(client, &body)) >= 0;) {
            // An attention gets DONE with the attention bit, even when the request it cancels was
            // never answered.
            if (type == 0x06) { // cancel: acknowledged
                send(tdsPacket(0x04, doneToken(0x20)));
                continue;
            }
            Request request = readRequest(type, body);
            request.connection = connection;
            // inTransaction and trancount record the depth before this request is handled.
            request.inTransaction = transaction.depth > 0;
            request.trancount = transaction.depth;
            std::optional<Reply> chosen;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests << request;
                // A reply matches if times is not 0. A positive times counts down to 0 and then
                // stops matching; a negative times never counts down and always matches.
                for (Reply &r : m_replies)
                    if (r.times != 0 && (r.whole ? request.text.trimmed().compare(r.needle, Qt::CaseInsensitive) == 0
                                                 : request.text.contains(r.needle, Qt::CaseInsensitive))) {
                        if (r.times > 0)
                            --r.times;
                        chosen = r;
                        break;
                    }
            }
            // The limit is read before the answer is built, so "set textsize 10; select ..."
            // already truncates this answer's values to 10 bytes.
            const auto size = textSize.match(request.text);
            if (size.hasMatch())
                textLimit = size.captured(1).toLongLong();
            const auto limited = [&](const QList<QByteArray> &rows) {
                QList<QByteArray> out;
                for (const QByteArray &row : rows)
                    out << row.left(qsizetype(textLimit));
                return out;
            };
            std::optional<QByteArray> transactionReply;
            // The depth is reset before returning, as the server ends an open transaction when its
            // connection closes.
            if (chosen && chosen->drop) {
                setTrancount(connection, 0);
                return; // the connection closed: the server ends its transaction
            }
            // Nothing is sent; the loop goes on reading, so a later cancel from the client is
            // still acknowledged.
            if (m_logins == Logins::AcceptedThenSilent || body.contains(silent) || (chosen && chosen->silent)) {
                ++m_unanswered;
            } else if (chosen && chosen->error != 0) {
                QByteArray reply;
                if (!chosen->rows.isEmpty())
                    reply += textRows(limited(chosen->rows), collation);
                // The deadlock's victim, a batch-aborting error, a trigger's
                // rollback: the transaction is rolled back first.
                if (ServerTransaction::endsTransaction(chosen->error) && transaction.depth > 0)
                    reply += transaction.rollback();
                reply += errorToken(chosen->error, chosen->severity, chosen->message) +
                         doneToken(chosen->severity > 10 ? 2 : 0);
                send(tdsPacket(0x04, reply));
            } else if ((transactionReply = transaction.answer(type, body, request.text))) {
                send(tdsPacket(0x04, *transactionReply));
            } else if (chosen && chosen->affected >= 0) {
                send(tdsPacket(0x04, type == 0x03 ? countToken(char(0xff), chosen->affected) + procedureEnd(0)
                                                  : countToken(char(0xfd), chosen->affected)));
            } else if (chosen && !chosen->columns.isEmpty()) {
                send(tdsPacket(0x04, tableRows(chosen->columns, chosen->table, collation) + doneToken(0x10)));
            } else if (chosen) {
                send(tdsPacket(0x04, textRows(limited(chosen->rows), collation) + doneToken(0x10)));
            } else if (body.contains(codePage)) {
                send(tdsPacket(0x04, codePageRows(request.text, databaseCodePage, m_codePageKnown, collation,
                                                  mode == Collation::Utf8Closest) +
                                         doneToken(0x10)));
            } else if (body.contains(missing)) {
                send(tdsPacket(0x04,
                               errorToken(208, 16, QStringLiteral("Invalid object name 'NaoExiste'.")) + doneToken(2)));
            } else if (body.contains(syntax)) {
                send(tdsPacket(0x04,
                               errorToken(102, 15, QStringLiteral("Incorrect syntax near 'selec'.")) + doneToken(2)));
            } else {
                // Any other request succeeds with no rows.
                send(tdsPacket(0x04, doneToken(0)));
            }
        }
        // A session that ends without a drop also leaves a recorded depth of 0.
        setTrancount(connection, 0);
        return;
    }
    // ERROR 18456, then DONE with the error bit.
    const QByteArray reply = errorToken(18456, 14, QStringLiteral("Login failed for user 'sa'.")) + doneToken(2);
    // Counting before sending lets a test that has just seen the driver fail read the count right
    // away.
    ++m_rejected; // before the answer, so the driver never sees it first
    sendAll(client, tdsPacket(0x04, reply));
    char rest[64];
    ::recv(client, rest, sizeof rest, 0); // until the driver hangs up
}

} // namespace zp::test
