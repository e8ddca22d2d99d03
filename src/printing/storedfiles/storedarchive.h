#pragma once
// The stored form of a file kept in a text column: the base64 text (76
// characters a line, CR LF after each) of a zip archive whose one entry is
// the file under its own name (UTF-8). Other programs of the network read and
// write the same form.
//
// Reading is strict about what it writes out: exactly one regular file, named
// by the part after the last "/" or "\" (the whole name where that part is
// empty); a symbolic link or a second file refuses the archive.
// The file is restored under a name that cannot be mistaken: format
// characters (direction controls such as U+202E, invisible ones such as
// U+200B, U+FEFF, U+00AD), every other default-ignorable code point (Hangul
// fillers such as U+3164, variation selectors) and leading dots are taken
// out, and a line or paragraph separator becomes a blank, so it is neither
// hidden nor shown reordered. A name that shows nothing (only blanks and
// combining marks), holds a control character or is longer than
// kMaxNameBytes in UTF-8 is not stored, and a file an earlier version
// stored under such a name is restored under a safe one (restoredName). A
// file larger than 2 GiB - 2, or more than kMaxExpansion times its compressed
// size, is refused. Every entry is read to its end, so its CRC is checked.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <limits>
#include <memory>
#include <optional>

class QIODevice;

namespace zp::storedfiles {

// The largest file kept in a column (2 GiB - 2).
inline constexpr qint64 kMaxFileSize = std::numeric_limits<int>::max() - 1;
// The longest name restored, in UTF-8 bytes (what the file system takes).
inline constexpr qsizetype kMaxNameBytes = 255;
// How many times its compressed size a file may be.
inline constexpr qint64 kMaxExpansion = 1100;

// The name a stored file is restored under (see above); nothing when none is
// left, it shows nothing, is too long or holds a control character. A name
// whose base is only invisible characters ("\u200B\u200C.txt") is refused as
// well: without them it would be a hidden name, and without its dot another.
std::optional<QString> restoreName(const QString &storedName);

// The name a stored file is restored under, so that every stored file comes
// out: restoreName's where it gives one; else the name with each invisible
// or control character, line or paragraph separator, "/" and "\" shown as
// its code point ("[U+200B]") and its leading dots left out, every character
// shown so where that would still show nothing (".", "..", only blanks), cut
// to kMaxNameBytes keeping its extension. "" only for a stored name "".
QString restoredName(const QString &storedName);

// The name as a box shows it: each invisible character (see above) as its
// code point, "<U+200B>", the rest as it is.
QString shownName(const QString &name);

// The zip archive holding one file.
QByteArray zipSingleFile(const QString &entryName, const QByteArray &content, const QDateTime &modified);

struct ArchivedFile {
    QString name;       // the file name to restore to
    QByteArray content; // CRC checked
};

// The archive's one file; nothing when the archive is refused (see above).
// Throws zp::Error for an archive that cannot be read (cut, bad CRC).
std::optional<ArchivedFile> unzipSingleFile(const QByteArray &archive);

// The archive's one file read in pieces, so that it goes to disk without
// being held in memory.
class SingleFileReader {
public:
    // Opens the archive and looks at its entries. Throws zp::Error for an
    // archive that cannot be read.
    explicit SingleFileReader(const QByteArray &archive);
    ~SingleFileReader();
    SingleFileReader(const SingleFileReader &) = delete;
    SingleFileReader &operator=(const SingleFileReader &) = delete;

    bool refused() const { return !m_refusal.isEmpty(); }
    const QString &refusal() const { return m_refusal; } // why, when refused
    const QString &name() const { return m_name; }       // the name to restore to
    qint64 size() const { return m_size; }

    // Writes the file into out, reading it to its end. Throws zp::Error when
    // the archive is damaged (bad CRC, longer or shorter than it says); false
    // when writing to out failed.
    bool copyTo(QIODevice &out);

private:
    struct Archive;
    QByteArray m_bytes;
    std::unique_ptr<Archive> m_archive;
    qint64 m_index = -1;
    qint64 m_size = 0;
    QString m_name;
    QString m_refusal;
};

// Base64 in lines of 76 characters, each followed by CR LF.
QString encodeBase64Lines(const QByteArray &bytes);
// Characters outside the base64 alphabet are skipped; a text that does not
// decode (cut, misplaced "=") throws zp::Error.
QByteArray decodeBase64Text(const QString &text);

// An archive entry's name read as UTF-8, or as code page 850 when it is not
// valid UTF-8.
QString entryNameText(const QByteArray &raw);

} // namespace zp::storedfiles
