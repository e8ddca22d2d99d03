/*
 * Low-level helpers for the file layer: error text, descriptor writes capped by the fault seam,
 * name cutting and decoding, exclusive file creation, folder listing and descriptor syncs. Most
 * steps ask the installed seam, through faults(), before doing the system call, so a test can fail
 * a create, a sync or a write at a given path. Errors go back through an optional QString pointer
 * set by setError, and the functions return a count, a descriptor or a flag.
 */
#include "platform/fs/internal.h"

#include "platform/core/log.h"
#include "platform/error.h"
#include "platform/fs/faults.h"
#include "platform/fs/links.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zp::fs::detail {

// Only warnings and worse from this category are shown by default; refused writes and drop-box
// notices are logged at warning level.
Q_LOGGING_CATEGORY(zpFiles, "zp.files", QtWarningMsg)

QString systemError(int err) { return errors::systemText(err); }

QString injected() { return QStringLiteral("Input/output error (injected)"); }

// A write that returns 0 is treated as a failure and not retried, so the loop cannot spin; the
// count written so far is still returned.
qint64 writeFully(int fd, const char *data, qint64 size, QString *error) {
    qint64 written = 0;
    while (written < size) {
        const ssize_t done = ::write(fd, data + written, std::size_t(size - written));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            setError(error, done < 0 ? systemError(errno) : QStringLiteral("nothing written"));
            break;
        }
        written += done;
    }
    return written;
}

// The limit counts bytes of the whole file: with limit 100, before 60 and size 50, allowed is 40,
// 40 bytes are written and the injected error is set; with before 120, allowed is 0 and nothing is
// written.
qint64 writeLimited(int fd, const QString &path, const char *data, qint64 size, qint64 before, QString *error) {
    qint64 allowed = size;
    if (const qint64 limit = faults() ? faults()->writeLimit(path) : -1; limit >= 0)
        allowed = std::clamp<qint64>(limit - before, 0, size);
    const qint64 done = writeFully(fd, data, allowed, error);
    if (done == allowed && allowed < size)
        setError(error, injected());
    return done;
}

// Example with 2 bytes: "aé" is 61 C3 A9, the byte at 2 is A9, a continuation, so the cut moves
// back to 1 and "a" is returned rather than half a character.
QString cutToBytes(const QString &name, qsizetype bytes) {
    const QByteArray native = QFile::encodeName(name);
    if (native.size() <= bytes)
        return name;
    qsizetype cut = bytes;
    while (cut > 0 && (static_cast<unsigned char>(native.at(cut)) & 0xC0) == 0x80)
        --cut;
    return QFile::decodeName(native.left(cut));
}

QString nameText(const QByteArray &name) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(name);
}

qsizetype utf8CharacterAt(const QByteArray &name, qsizetype at, QString *character) {
    const auto byte = static_cast<unsigned char>(name.at(at));
    // Lead bytes C0, C1, F5 to FF and stray continuation bytes give length 0. The round trip below
    // then rejects overlong forms and surrogates that pass this first test.
    const qsizetype length = byte < 0x80                    ? 1
                             : byte >= 0xC2 && byte <= 0xDF ? 2
                             : byte >= 0xE0 && byte <= 0xEF ? 3
                             : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                            : 0;
    if (length == 0 || at + length > name.size())
        return 0;
    const QByteArray sequence = name.mid(at, length);
    const QString text = QString::fromUtf8(sequence);
    if (text.toUtf8() != sequence || text.contains(QChar::ReplacementCharacter))
        return 0;
    *character = text;
    return length;
}

QString randomSuffix() {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString s;
    for (int i = 0; i < 6; ++i)
        s += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]);
    return s;
}

int createExclusive(const Folder &folder, const QString &prefix, const QString &suffix, bool random, int access,
                    mode_t mode, QString &name, QString *error) {
    int why = EEXIST;
    // Only a taken name (EEXIST) tries again, up to 16 times with a random part; any other error,
    // or a fixed name, stops at once. On failure, name still holds the last name tried.
    for (int attempt = 0; attempt < (random ? 16 : 1); ++attempt) {
        name = random ? prefix + randomSuffix() + suffix : prefix + suffix;
        // The seam's failure reads as EACCES, as a folder that refuses the create would.
        if (Faults *f = faults(); f && f->failCreate(folder.filePath(name))) {
            why = EACCES;
            break;
        }
        const int fd = ::openat(folder.descriptor(), QFile::encodeName(name).constData(),
                                access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        why = errno;
        if (why != EEXIST)
            break;
    }
    setError(error, systemError(why));
    return -1;
}

bool listNames(int dir, QList<QByteArray> &names, QString *error) {
    names.clear();
    // A descriptor of its own is opened from the folder's, because closedir closes the one
    // fdopendir took. For a folder held by its path alone this open fails, and the listing fails
    // with it.
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, systemError(errno));
        return false;
    }
    // A stream of this call's own: readdir shares no state between streams.
    DIR *stream = ::fdopendir(fd);
    if (!stream) {
        setError(error, systemError(errno));
        ::close(fd);
        return false;
    }
    // readdir returns null both at the end and on an error; errno, cleared before each call, tells
    // the two apart.
    errno = 0;
    while (const dirent *entry = ::readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QByteArray(entry->d_name));
        errno = 0;
    }
    const int failed = errno;
    ::closedir(stream);
    // A failed read leaves no partial listing behind.
    if (failed != 0) {
        names.clear();
        setError(error, systemError(failed));
        return false;
    }
    return true;
}

bool faultSync(const QString &path, QString *error) {
    if (Faults *f = faults(); f && f->failSync(path)) {
        setError(error, injected());
        return true;
    }
    return false;
}

bool syncDescriptor(int fd, const QString &path, const QString &notOpen, QString *error) {
    if (fd < 0) {
        setError(error, notOpen);
        return false;
    }
    // The seam is asked before fsync, so an injected failure leaves the descriptor unsynced.
    if (faultSync(path, error))
        return false;
    if (::fsync(fd) != 0) {
        setError(error, systemError(errno));
        return false;
    }
    return true;
}

bool othersCanWrite(const struct stat &folder) {
    // A group-writable folder counts only when its group is not the effective group: mode 0775
    // with the user's own group gives false, the same mode with another group gives true, and 0757
    // gives true whatever the group.
    return (folder.st_mode & S_IWOTH) != 0 || ((folder.st_mode & S_IWGRP) != 0 && folder.st_gid != ::getegid());
}

QString refuse(QString *error, const QString &why) {
    log::warning(zpFiles(), QStringLiteral("Write refused: ") + why);
    setError(error, why);
    return why;
}

QString folderPart(const QString &path) {
    // A relative path is made absolute against the working folder first: "/x" has its slash at 0
    // and gives "/", "/a/b" gives "/a".
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
    const qsizetype slash = absolute.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
}

QString namePart(const QString &path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace zp::fs::detail
