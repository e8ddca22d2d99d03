/*
 * Opens regular files for reading, by path or by name inside a Folder, and reads them whole with a
 * byte cap. Every open goes through openAt, which opens without blocking and refuses anything
 * fstat does not report as a regular file. It then clears O_NONBLOCK and records device, inode,
 * size and modification time. readAll and read both continue from the descriptor's current offset.
 * pickedFile lists a folder's raw entry names to recover the exact bytes of a name given as text,
 * for use with openNative.
 */
#include "platform/fs/reading.h"

#include "platform/fs/faults.h"
#include "platform/fs/internal.h"
#include "platform/fs/links.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zp::fs {

using detail::setError;
using detail::systemError;

RegularFile::~RegularFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

RegularFile::OpenResult RegularFile::open(const QString &path, QString *error) {
    // No extra flags here: links anywhere on the path are followed, unlike the folder form.
    return openAt(AT_FDCWD, QFile::encodeName(path), path, 0, error);
}

RegularFile::OpenResult RegularFile::openNative(const QByteArray &path, QString *error) {
    return openAt(AT_FDCWD, path, QFile::decodeName(path), 0, error);
}

RegularFile::OpenResult RegularFile::open(const Folder &folder, const QString &name, QString *error) {
    if (!folder.isOpen()) {
        setError(error, QStringLiteral("the folder is not open"));
        return OpenResult::Failed;
    }
    // O_NOFOLLOW refuses a link only at the final name inside the folder.
    return openAt(folder.descriptor(), QFile::encodeName(name), folder.filePath(name), O_NOFOLLOW, error);
}

RegularFile::OpenResult RegularFile::openAt(int dir, const QByteArray &name, const QString &path, int extraFlags,
                                            QString *error) {
    // A reopen closes the previous file first and zeroes m_size, so a failed open leaves the
    // object closed.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_size = 0;
    if (detail::faults() && detail::faults()->failRead(path)) {
        setError(error, detail::injected());
        return OpenResult::Failed;
    }
    // O_NONBLOCK: opening a FIFO to read would wait for a writer.
    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | extraFlags);
    if (fd < 0) {
        setError(error, systemError(errno));
        return OpenResult::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        setError(error, QStringLiteral("não é um ficheiro regular"));
        return OpenResult::NotRegular;
    }
    // The flag served only the open; clearing it lets reads block as on an ordinary file.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        setError(error, systemError(errno));
        ::close(fd);
        return OpenResult::Failed;
    }
    m_fd = fd;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_size = qint64(st.st_size);
    // Nanoseconds are cut to whole milliseconds: 5 s and 123456789 ns give 5123 ms.
    m_modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    return OpenResult::Opened;
}

Picked pickedFile(const QString &path, QByteArray &native) {
    native.clear();
    const QString folder = detail::folderPart(path), name = detail::namePart(path);
    const QByteArray folderBytes = QFile::encodeName(folder);
    const int dir = ::open(folderBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QList<QByteArray> entries;
    // A folder that cannot be opened or listed leaves listed false; the loop then matches nothing
    // and the result is Missing.
    const bool listed = dir >= 0 && detail::listNames(dir, entries, nullptr);
    if (dir >= 0)
        ::close(dir);
    // An entry that reads as the name, its leading byte-order mark kept;
    // else one that reads so as QFile::decodeName reads it, the mark dropped.
    int found = 0;
    using Read = QString (*)(const QByteArray &);
    // Two passes, nameText first; found > 0 stops the loop, so QFile::decodeName is tried only
    // when the first pass matched nothing.
    for (const Read read : {Read(detail::nameText), Read(QFile::decodeName)}) {
        if (!listed || name.isEmpty() || found > 0)
            break;
        for (const QByteArray &entry : std::as_const(entries)) {
            if (read(entry) == name) {
                // Each match is counted so that several entries decoding to one name give
                // Ambiguous; native keeps the last match but is cleared unless exactly one.
                ++found;
                // At the root the folder bytes are dropped, so "/" with entry "a" gives "/a"
                // rather than "//a".
                native = (folder == QLatin1String("/") ? QByteArray() : folderBytes) + '/' + entry;
            }
        }
    }
    if (found == 1)
        return Picked::Found;
    native.clear();
    return found == 0 ? Picked::Missing : Picked::Ambiguous;
}

ReadResult RegularFile::readAll(qint64 limit, QByteArray &bytes, QString *error) {
    bytes.clear();
    if (m_fd < 0) {
        setError(error, systemError(EBADF));
        return ReadResult::Failed;
    }
    // The size first; the read itself stops one byte past the limit, in case
    // the file grows meanwhile.
    if (m_size > limit)
        return ReadResult::TooLarge;
    // One byte past the size seen at open, so a file that grew meanwhile fills the buffer and
    // leads into the growth step.
    bytes.resize(qsizetype(m_size) + 1);
    qsizetype done = 0;
    for (;;) {
        // When the buffer is full it stops if already past limit, else grows to twice its size
        // plus 4096, capped at limit + 1; with size 10 and limit 100 the buffer starts at 11 and,
        // if 11 bytes come, grows to min(101, 4118) = 101.
        if (done == bytes.size()) {
            if (done > limit)
                break;
            bytes.resize(qsizetype(std::min<qint64>(limit + 1, qint64(bytes.size()) * 2 + 4096)));
        }
        const ssize_t got = ::read(m_fd, bytes.data() + done, std::size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            setError(error, systemError(errno));
            bytes.clear();
            return ReadResult::Failed;
        }
        // A zero read is the end of the file.
        if (got == 0)
            break;
        done += got;
    }
    bytes.truncate(done);
    // done exceeds limit only when the file held more than limit bytes, since the buffer never
    // passes limit + 1.
    if (done > limit) {
        bytes.clear();
        return ReadResult::TooLarge;
    }
    return ReadResult::Read;
}

qint64 RegularFile::read(char *data, qint64 size, QString *error) {
    if (m_fd < 0) {
        setError(error, systemError(EBADF));
        return -1;
    }
    for (;;) {
        // One read call, repeated only on EINTR; a short count is returned as it is.
        const ssize_t got = ::read(m_fd, data, std::size_t(size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            setError(error, systemError(errno));
        return qint64(got);
    }
}

ReadResult readFile(const QString &path, qint64 limit, QByteArray &bytes, QString *error) {
    bytes.clear();
    // The file is closed when file goes out of scope at return, whatever the result.
    RegularFile file;
    if (file.open(path, error) != RegularFile::OpenResult::Opened)
        return ReadResult::Failed;
    return file.readAll(limit, bytes, error);
}

ReadResult readFile(const Folder &folder, const QString &name, qint64 limit, QByteArray &bytes, QString *error) {
    bytes.clear();
    // Same as the path form, but through the folder's descriptor with O_NOFOLLOW on the name.
    RegularFile file;
    if (file.open(folder, name, error) != RegularFile::OpenResult::Opened)
        return ReadResult::Failed;
    return file.readAll(limit, bytes, error);
}

} // namespace zp::fs
