/*
 * Makes and reads the one-entry zip archives the stored files are kept in, all in memory through
 * libzip, and turns them to and from base64 text. Storing goes zipSingleFile then
 * encodeBase64Lines; restoring goes decodeBase64Text, then SingleFileReader, which checks entry
 * types, count, name, size and expansion ratio before copyTo streams the data. restoreName decides
 * whether a name can be stored and restored as it is; restoredName always gives a name to write,
 * spelling awkward code points as [U+XXXX] when needed. Failures from libzip and from damaged data
 * are thrown as zp::Error through fail.
 */
#include "printing/storedfiles/storedarchive.h"

#include "platform/error.h"

#include <QBuffer>
#include <QStringDecoder>
#include <zip.h>

#include <algorithm>

#include <memory>
#include <sys/stat.h>

namespace zp::storedfiles {

namespace {

// Deflate level of the stored archives.
constexpr zip_uint32_t kCompressionLevel = 5;

// Indexed by byte minus 0x80 in entryNameText: one UTF-16 unit for each byte from 0x80 to 0xFF,
// 128 entries.
const char16_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// what: the step that failed; then libzip's own text.
[[noreturn]] void fail(errors::Number number, const QString &what, zip_error_t *error = nullptr) {
    // With an empty what only libzip's text is used; a libzip code of ZIP_ER_OK adds nothing, e.g.
    // "ao fechar o arquivo" alone.
    QString text = what;
    if (error && zip_error_code_zip(error) != ZIP_ER_OK)
        text += (text.isEmpty() ? QString() : QStringLiteral(": ")) + QString::fromUtf8(zip_error_strerror(error));
    throw Error(number, text);
}

// Pairs zip_error_init and zip_error_fini for an error filled by libzip calls in the same scope.
struct ErrorGuard {
    zip_error_t error;
    ErrorGuard() { zip_error_init(&error); }
    ~ErrorGuard() { zip_error_fini(&error); }
};

struct ArchiveCloser {
    // zip_discard frees the archive without writing anything, the right end for one abandoned by a
    // throw.
    void operator()(zip_t *za) const { zip_discard(za); }
};
struct FileCloser {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

// The code points that are default-ignorable (Default_Ignorable_Code_Point
// of the Unicode character database): nothing shows where they stand.
struct CodeRange {
    char32_t first;
    char32_t last;
};
// Inclusive ranges; searched only when the category test in isInvisible did not already match.
constexpr CodeRange kIgnorable[] = {
    {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
    {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

// U+200B is Cf and is caught by the first test; a code point of another category, such as U+3164,
// is found by the table.
bool isInvisible(char32_t point) {
    if (QChar::category(point) == QChar::Other_Format)
        return true;
    return std::any_of(std::begin(kIgnorable), std::end(kIgnorable),
                       [point](const CodeRange &r) { return point >= r.first && point <= r.last; });
}

// The code point at i (a surrogate pair read whole); *units its length.
char32_t codePointAt(const QString &text, qsizetype i, int *units) {
    // A lone surrogate, e.g. a high one at the end, counts as one unit with its own value.
    const QChar c = text.at(i);
    const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    *units = pair ? 2 : 1;
    return pair ? QChar::surrogateToUcs4(c, text.at(i + 1)) : c.unicode();
}

// The text with each code point for which instead() gives a text replaced
// by that text; the others as they are.
template <typename Instead>
QString replacingCodePoints(const QString &text, Instead instead) {
    // The reserve is only a start: a replacement such as "<U+200B>" makes the output longer than
    // the input.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        int units = 1;
        const char32_t point = codePointAt(text, i, &units);
        // nullopt keeps the code point; an empty text drops it; any other text stands in its
        // place.
        if (const std::optional<QString> other = instead(point))
            out += *other;
        else
            out.append(text.constData() + i, units);
        i += units;
    }
    return out;
}

// The name without what does not show: the format characters (Unicode
// category Cf: the marks and controls of text direction, which show a name
// reordered; zero-width space, byte-order mark, soft hyphen, tags...) and
// every other default-ignorable code point (the Hangul fillers, variation
// selectors...), which hide what a name starts with. A line or paragraph
// separator becomes a blank.
QString withoutFormatCharacters(const QString &text) {
    return replacingCodePoints(text, [](char32_t point) -> std::optional<QString> {
        const QChar::Category category = QChar::category(point);
        // Tested before isInvisible, so U+2028 and U+2029 become a blank rather than vanishing.
        if (category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            return QStringLiteral(" ");
        if (isInvisible(point))
            return QString();
        return std::nullopt;
    });
}

// Nothing but blanks and combining marks: a name that shows as nothing.
bool showsNothing(const QString &name) {
    // An empty name also gives true, as nothing in it shows.
    for (qsizetype i = 0; i < name.size();) {
        int units = 1;
        const char32_t point = codePointAt(name, i, &units);
        const QChar::Category category = QChar::category(point);
        if (!QChar::isSpace(point) && category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining &&
            category != QChar::Mark_Enclosing)
            return false;
        i += units;
    }
    return true;
}

// Checks UTF-16 units: below 0x20, DEL, and the Cc category, which also covers 0x80 to 0x9F.
bool isSafeName(const QString &name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace

// Each invisible code point is spelled in uppercase hex, at least four digits: U+200B gives
// "<U+200B>" and U+E0001 gives "<U+E0001>".
QString shownName(const QString &name) {
    return replacingCodePoints(name, [](char32_t point) -> std::optional<QString> {
        if (isInvisible(point))
            return QStringLiteral("<U+%1>").arg(QString::number(uint(point), 16).toUpper().rightJustified(4, u'0'));
        return std::nullopt;
    });
}

QString entryNameText(const QByteArray &raw) {
    // The whole name is decoded at once; any invalid UTF-8 sequence makes every byte go through
    // the table instead, ASCII bytes unchanged.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(raw);
    if (!utf8.hasError())
        return text;
    QString cp850;
    cp850.reserve(raw.size());
    for (const char ch : raw) {
        const auto b = static_cast<unsigned char>(ch);
        cp850 += b < 0x80 ? QChar(b) : QChar(kCp850High[b - 0x80]);
    }
    return cp850;
}

QByteArray zipSingleFile(const QString &entryName, const QByteArray &content, const QDateTime &modified) {
    ErrorGuard e;
    // An empty growable buffer; once zip_open_from_source succeeds it owns the source, so the
    // source is freed here only on failure.
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &e.error);
    if (!buffer)
        fail(errors::ArchiveNotMade, QString(), &e.error);
    zip_t *za = zip_open_from_source(buffer, ZIP_TRUNCATE, &e.error);
    if (!za) {
        zip_source_free(buffer);
        fail(errors::ArchiveNotMade, QString(), &e.error);
    }
    // The extra reference keeps the buffer alive after zip_close, so the written archive can be
    // read back; keep drops it on any exit.
    zip_source_keep(buffer);
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> keep(buffer, &zip_source_free);
    // Until zip_close succeeds, a throw discards the archive.
    std::unique_ptr<zip_t, ArchiveCloser> archive(za);

    // With freep 0 libzip reads content in place, and content outlives zip_close.
    zip_source_t *data = zip_source_buffer(za, content.constData(), zip_uint64_t(content.size()), 0);
    if (!data)
        fail(errors::ArchiveNotMade, QStringLiteral("ao juntar o ficheiro"), zip_get_error(za));
    const QByteArray name = entryName.toUtf8();
    const zip_int64_t index = zip_file_add(za, name.constData(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // A failed zip_file_add leaves the source with the caller, so it is freed here.
        zip_source_free(data);
        fail(errors::ArchiveNotMade, QStringLiteral("ao juntar o ficheiro"), zip_get_error(za));
    }
    const auto i = zip_uint64_t(index);
    // The Unix mode goes in the upper 16 bits, regular file 0644, where SingleFileReader reads the
    // entry's type; the time is set only for a valid date.
    if (zip_set_file_compression(za, i, ZIP_CM_DEFLATE, kCompressionLevel) < 0 ||
        zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFREG | 0644) << 16) < 0 ||
        (modified.isValid() && zip_file_set_mtime(za, i, time_t(modified.toSecsSinceEpoch()), 0) < 0))
        fail(errors::ArchiveNotMade, QStringLiteral("ao preparar o ficheiro"), zip_get_error(za));
    // zip_close writes the archive into the buffer and frees za on success, hence the release; on
    // failure archive still discards it.
    if (zip_close(za) < 0)
        fail(errors::ArchiveNotMade, QStringLiteral("ao fechar o arquivo"), zip_get_error(za));
    archive.release(); // closed

    zip_stat_t st;
    // The finished archive is read back in one piece: its size from stat, then a single read of
    // exactly that many bytes.
    if (zip_source_stat(buffer, &st) < 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(buffer) < 0)
        fail(errors::ArchiveNotMade, QStringLiteral("ao ler o arquivo criado"), zip_source_error(buffer));
    QByteArray out(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t got = zip_source_read(buffer, out.data(), st.size);
    zip_source_close(buffer);
    if (got != zip_int64_t(st.size))
        fail(errors::ArchiveNotMade, QStringLiteral("ao ler o arquivo criado"), zip_source_error(buffer));
    return out;
}

std::optional<QString> restoreName(const QString &storedName) {
    if (!isSafeName(storedName))
        return std::nullopt;
    QString name = withoutFormatCharacters(storedName);
    qsizetype dots = 0;
    while (dots < name.size() && name.at(dots) == u'.')
        ++dots;
    // A base of only invisible characters ("\u200B.txt") shows nothing, as a
    // name of only those does; taking the dot as well would restore "txt".
    if (dots > 0 && !storedName.startsWith(u'.'))
        return std::nullopt;
    name.remove(0, dots);
    // Longer than the file system takes for one name: it could not be written.
    if (!isSafeName(name) || showsNothing(name) || name.toUtf8().size() > kMaxNameBytes)
        return std::nullopt;
    return name;
}

namespace {

// Square brackets, unlike shownName's angle brackets, mark a code point spelled into a written
// name.
QString codePointText(char32_t point) {
    return QStringLiteral("[U+%1]").arg(QString::number(uint(point), 16).toUpper().rightJustified(4, u'0'));
}

// The name cut to kMaxNameBytes in UTF-8 at the end of its base, its
// extension (up to 32 bytes) kept; never inside a code point.
QString cutToNameBytes(const QString &name) {
    // A name of kMaxNameBytes or fewer passes unchanged. Otherwise ".pdf" (4 bytes) is kept and
    // the base is cut until it fits in kMaxNameBytes - 4; a leading dot or an extension over 32
    // bytes makes the whole name the base.
    if (name.toUtf8().size() <= kMaxNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot > 0 && name.mid(dot).toUtf8().size() <= 32 ? name.mid(dot) : QString();
    QString base = name.left(name.size() - extension.size());
    const qsizetype room = kMaxNameBytes - extension.toUtf8().size();
    while (!base.isEmpty() && base.toUtf8().size() > room)
        base.chop(base.size() >= 2 && base.back().isLowSurrogate() ? 2 : 1);
    return base + extension;
}

} // namespace

QString restoredName(const QString &storedName) {
    // A whole entry name may hold a folder separator: never a name as it is.
    if (const std::optional<QString> name = restoreName(storedName);
        name && !name->contains(u'/') && !name->contains(u'\\'))
        return *name;
    // An empty stored name stays "", which SingleFileReader refuses as a file with no name.
    if (storedName.isEmpty())
        return QString();
    // Controls, separators, slashes and invisible code points are spelled out, so "a/b" becomes
    // "a[U+002F]b".
    QString name = replacingCodePoints(storedName, [](char32_t point) -> std::optional<QString> {
        const QChar::Category category = QChar::category(point);
        if (point < 0x20 || point == 0x7F || point == u'/' || point == u'\\' || category == QChar::Other_Control ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph || isInvisible(point))
            return codePointText(point);
        return std::nullopt;
    });
    qsizetype dots = 0;
    while (dots < name.size() && name.at(dots) == u'.')
        ++dots;
    name.remove(0, dots);
    // Leading dots are dropped as in restoreName; if nothing showing is left, every code point is
    // spelled: "..." gives "[U+002E][U+002E][U+002E]".
    if (name.isEmpty() || showsNothing(name))
        name = replacingCodePoints(storedName,
                                   [](char32_t point) -> std::optional<QString> { return codePointText(point); });
    return cutToNameBytes(name);
}

// Keeps libzip's type out of the header; the archive is discarded when the reader is destroyed.
struct SingleFileReader::Archive {
    std::unique_ptr<zip_t, ArchiveCloser> za;
};

// The buffer source reads m_bytes in place, so m_bytes, initialised first, must live as long as
// the archive; ZIP_CHECKCONS asks libzip for its consistency checks on open.
SingleFileReader::SingleFileReader(const QByteArray &archive) : m_bytes(archive), m_archive(new Archive) {
    ErrorGuard e;
    zip_source_t *source = zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &e.error);
    if (!source)
        fail(errors::UnreadableArchive, QStringLiteral("não é um arquivo zip válido"), &e.error);
    zip_t *za = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &e.error);
    if (!za) {
        zip_source_free(source);
        fail(errors::UnreadableArchive, QStringLiteral("não é um arquivo zip válido"), &e.error);
    }
    m_archive->za.reset(za);

    const zip_int64_t count = zip_get_num_entries(za, 0);
    QString storedName;
    // Every entry is looked at: folder entries are skipped, any link or device refuses the
    // archive, and a second file refuses it too.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!raw)
            fail(errors::UnreadableArchive, QStringLiteral("não é um arquivo zip válido"), zip_get_error(za));
        const QByteArray rawName(raw);
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(za, zip_uint64_t(i), 0, &opsys, &attributes) < 0)
            fail(errors::UnreadableArchive, QStringLiteral("não é um arquivo zip válido"), zip_get_error(za));
        // Only Unix attributes give a type; from other systems the type is 0 and the entry is
        // taken as a plain file.
        const zip_uint32_t type = opsys == ZIP_OPSYS_UNIX ? ((attributes >> 16) & S_IFMT) : 0;
        if (rawName.endsWith('/') && (type == 0 || type == S_IFDIR))
            continue; // a folder entry: folders are not recreated
        if (type != 0 && type != S_IFREG) {
            m_refusal = QStringLiteral("uma ligação ou um dispositivo no arquivo");
            return;
        }
        if (m_index >= 0) {
            m_refusal = QStringLiteral("mais de um ficheiro no arquivo");
            return;
        }
        m_index = i;
        const QString name = entryNameText(rawName);
        // The last component after either separator, e.g. "docs\\a.txt" gives "a.txt".
        const qsizetype cut = qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
        storedName = name.mid(cut + 1);
        // A file of a system whose names may end in "\\" (a name ending in
        // "/" is a folder's): named by the whole of it.
        if (storedName.isEmpty() && name.endsWith(u'\\'))
            storedName = name;
    }
    if (m_index < 0) {
        m_refusal = QStringLiteral("nenhum ficheiro no arquivo");
        return;
    }
    m_name = restoredName(storedName);
    if (m_name.isEmpty()) {
        m_refusal = QStringLiteral("ficheiro sem nome");
        return;
    }

    zip_stat_t st;
    zip_stat_init(&st);
    // Both sizes are needed for the limit and ratio checks that follow.
    if (zip_stat_index(za, zip_uint64_t(m_index), 0, &st) < 0 || !(st.valid & ZIP_STAT_SIZE) ||
        !(st.valid & ZIP_STAT_COMP_SIZE))
        fail(errors::UnreadableArchive, QStringLiteral("não é um arquivo zip válido"), zip_get_error(za));
    if (st.size > zip_uint64_t(kMaxFileSize)) {
        m_refusal = QStringLiteral("ficheiro de %1 bytes, maior do que %2").arg(st.size).arg(kMaxFileSize);
        return;
    }
    // The compressed size counts as at least 1, so an entry whose stored data is empty can expand
    // to at most kMaxExpansion bytes.
    if (st.size > std::max<zip_uint64_t>(st.comp_size, 1) * zip_uint64_t(kMaxExpansion)) {
        m_refusal = QStringLiteral("%1 bytes comprimidos em %2, mais de %3 vezes")
                        .arg(st.size)
                        .arg(st.comp_size)
                        .arg(kMaxExpansion);
        return;
    }
    // m_size is set only for an accepted entry; copyTo checks the data against it.
    m_size = qint64(st.size);
}

SingleFileReader::~SingleFileReader() = default;

// False when refused or when out takes fewer bytes than given; damaged or mis-sized data throws
// instead.
bool SingleFileReader::copyTo(QIODevice &out) {
    if (refused())
        return false;
    zip_t *za = m_archive->za.get();
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(za, zip_uint64_t(m_index), 0));
    if (!file)
        fail(errors::UnreadableArchive, QStringLiteral("não foi possível abrir o ficheiro do arquivo"),
             zip_get_error(za));
    constexpr qint64 kPiece = 256 * 1024;
    QByteArray piece(kPiece, Qt::Uninitialized);
    qint64 done = 0;
    for (;;) {
        // Read to the end: the CRC is checked when the entry's data ends.
        const zip_int64_t got = zip_fread(file.get(), piece.data(), zip_uint64_t(kPiece));
        if (got < 0)
            fail(errors::UnreadableArchive, QStringLiteral("o arquivo está danificado"),
                 zip_file_get_error(file.get()));
        if (got == 0)
            break;
        // Stops before writing more than the stat size promised.
        if (done + got > m_size)
            fail(errors::UnreadableArchive, QStringLiteral("o ficheiro é maior do que o indicado"));
        if (out.write(piece.constData(), got) != got)
            return false;
        done += got;
    }
    // A shorter stream than announced also fails, after its bytes were written to out.
    if (done != m_size)
        fail(errors::UnreadableArchive, QStringLiteral("o ficheiro está incompleto"));
    return true;
}

std::optional<ArchivedFile> unzipSingleFile(const QByteArray &archive) {
    // A refused archive gives nullopt; otherwise the whole entry is collected in memory, reserved
    // to its size.
    SingleFileReader reader(archive);
    if (reader.refused())
        return std::nullopt;
    QBuffer buffer;
    buffer.buffer().reserve(reader.size());
    buffer.open(QIODevice::WriteOnly);
    if (!reader.copyTo(buffer))
        fail(errors::UnreadableArchive, QStringLiteral("não foi possível ler o ficheiro do arquivo"));
    return ArchivedFile{reader.name(), buffer.data()};
}

QString encodeBase64Lines(const QByteArray &bytes) {
    const QByteArray b64 = bytes.toBase64();
    QByteArray out;
    out.reserve(b64.size() + (b64.size() / 76 + 1) * 2);
    // 76-character lines, each ending in CRLF including the last: 100 characters give 76, CRLF,
    // 24, CRLF. Empty input gives empty text.
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        out.append(b64.constData() + i, qMin<qsizetype>(76, b64.size() - i));
        out += "\r\n";
    }
    return QString::fromLatin1(out);
}

QByteArray decodeBase64Text(const QString &text) {
    // Characters beyond Latin-1 become "?", which the filter drops too.
    QByteArray filtered = text.toLatin1();
    char *to = filtered.data();
    for (const char ch : std::as_const(filtered)) {
        const auto u = static_cast<unsigned char>(ch);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/' ||
            u == '=')
            *to++ = char(u);
    }
    filtered.truncate(to - filtered.constData());
    // After filtering the length must be a multiple of 4: "QUJD\r\nRA==" leaves "QUJDRA==", 8
    // characters.
    if (filtered.size() % 4 != 0)
        throw Error(errors::UnreadableArchive, QStringLiteral("texto base64 incompleto"));
    // Misplaced "=" or other bad padding makes the decoding fail rather than give partial bytes.
    auto result = QByteArray::fromBase64Encoding(filtered, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw Error(errors::UnreadableArchive, QStringLiteral("texto base64 inválido"));
    return *result;
}

} // namespace zp::storedfiles
