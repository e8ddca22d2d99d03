#pragma once
// Reading a whole file with bounded memory.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <sys/types.h>
#include <utility>

namespace zp::fs {

class Folder;

enum class ReadResult { Read, TooLarge, Failed };

// A regular file (after links) opened for reading. Anything else at the name
// (a FIFO, a device, a folder) is refused at once: the open never waits for
// a FIFO's writer, and nothing is read from what is not a regular file.
class RegularFile {
public:
    enum class OpenResult { Opened, Failed, NotRegular };

    RegularFile() = default;
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    // Failed: the system's text in *error; NotRegular: "não é um ficheiro
    // regular".
    OpenResult open(const QString &path, QString *error = nullptr);
    // The regular file at name in an open folder, never through a link.
    OpenResult open(const Folder &folder, const QString &name, QString *error = nullptr);
    // The file at a path given by its bytes (pickedFile).
    OpenResult openNative(const QByteArray &path, QString *error = nullptr);
    bool isOpen() const { return m_fd >= 0; }

    // The device and inode: the same file under two names has the same.
    std::pair<dev_t, ino_t> identity() const { return {m_device, m_inode}; }
    // The size and the time of the last change when it was opened.
    qint64 size() const { return m_size; }
    const QDateTime &lastModified() const { return m_modified; }

    // Reads the file into bytes when it holds at most limit bytes; never holds
    // more than limit + 1 bytes of it (one past, to notice a file that grew).
    ReadResult readAll(qint64 limit, QByteArray &bytes, QString *error = nullptr);
    // Reads up to size bytes where the last read ended: the count read, 0 at
    // the end, -1 on an error (the system's text in *error).
    qint64 read(char *data, qint64 size, QString *error = nullptr);

private:
    OpenResult openAt(int dir, const QByteArray &name, const QString &path, int extraFlags, QString *error);

    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    qint64 m_size = 0;
    QDateTime m_modified;
};

enum class Picked { Found, Missing, Ambiguous };

// The bytes of the path a file dialog picked. The dialog reads names as text,
// a byte that is not UTF-8 as U+FFFD, so a name on disk may not be the text's
// encoding: the entries of path's folder are read the same way, and the one
// entry that reads as path's name is the file picked (*native: the folder's
// and that entry's bytes). A leading byte-order mark is read as U+FEFF;
// only where no entry reads so is one read without it (as QFile::decodeName
// reads). Missing when none does, Ambiguous when several do.
Picked pickedFile(const QString &path, QByteArray &native);

// Reads the whole file into bytes when it holds at most limit bytes; never
// holds more than limit + 1 bytes of it. What is not a regular file fails at
// once.
ReadResult readFile(const QString &path, qint64 limit, QByteArray &bytes, QString *error = nullptr);
// The same for name in an open folder, never through a link.
ReadResult readFile(const Folder &folder, const QString &name, qint64 limit, QByteArray &bytes,
                    QString *error = nullptr);

} // namespace zp::fs
