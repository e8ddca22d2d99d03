#pragma once
// The stored form of a file kept in a text column: the base64 text (76
// characters a line, CR LF after each) of a zip archive whose one entry is
// the file under its own name (UTF-8). Other programs of the network read and
// write the same form.
//
// Reading is strict about what it writes out: exactly one regular file, named
// by the part after the last "/" or "\", never "", ".", "..", nor a name with
// control characters; a symbolic link or a second file refuses the archive.
// Every entry is read to its end, so its CRC is checked.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace zp::storedfiles {

// The zip archive holding one file.
QByteArray zipSingleFile(const QString &entryName, const QByteArray &content, const QDateTime &modified);

struct ArchivedFile {
    QString name;       // the file name to restore to
    QByteArray content; // CRC checked
};

// The archive's one file; nothing when the archive is refused (see above).
// Throws zp::Error for an archive that cannot be read (cut, bad CRC).
std::optional<ArchivedFile> unzipSingleFile(const QByteArray &archive);

// Base64 in lines of 76 characters, each followed by CR LF.
QString encodeBase64Lines(const QByteArray &bytes);
// Characters outside the base64 alphabet are skipped; a text that does not
// decode (cut, misplaced "=") throws zp::Error.
QByteArray decodeBase64Text(const QString &text);

// An archive entry's name read as UTF-8, or as code page 850 when it is not
// valid UTF-8.
QString entryNameText(const QByteArray &raw);

} // namespace zp::storedfiles
