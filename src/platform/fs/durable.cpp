#include "platform/fs/durable.h"

#include "platform/fs/faults.h"
#include "platform/fs/internal.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zp::fs {

using detail::faultSync;
using detail::injected;
using detail::randomSuffix;
using detail::setError;
using detail::systemError;

QString writeTemporary(const QString &folder, const QString &prefix, const QByteArray &bytes, bool sync, QString *error,
                       const QString &suffix) {
    QString temporary;
    QFile file;
    for (int attempt = 0; attempt < 16 && !file.isOpen(); ++attempt) {
        temporary = folder + u'/' + prefix + randomSuffix() + suffix;
        file.setFileName(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !QFile::exists(temporary))
            break;
    }
    if (!file.isOpen()) {
        setError(error, file.errorString());
        return QString();
    }
    QString why;
    qint64 allowed = detail::faults() ? detail::faults()->writeLimit(temporary) : -1;
    if (allowed >= 0 && allowed < bytes.size()) {
        file.write(bytes.constData(), allowed);
        why = injected();
    } else if (file.write(bytes) != bytes.size() || !file.flush()) {
        why = file.errorString();
    } else if (detail::faults() && (detail::faults()->wrote(temporary, bytes), false)) {
    } else if (sync && faultSync(temporary, &why)) {
    } else if (sync && ::fsync(file.handle()) != 0) {
        why = systemError(errno);
    } else if (sync && detail::faults()) {
        detail::faults()->syncedFile(temporary);
    }
    file.close();
    if (why.isEmpty() && file.error() != QFileDevice::NoError)
        why = file.errorString();
    if (!why.isEmpty()) {
        QFile::remove(temporary);
        setError(error, why);
        return QString();
    }
    return temporary;
}

bool renameNoReplace(const QString &from, const QString &to, QString *error) {
    if (detail::faults() && detail::faults()->failRename(from, to)) {
        setError(error, injected());
        return false;
    }
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    int result = -1;
    if (detail::faults() && detail::faults()->refuseNoReplace())
        errno = EINVAL;
    else
        result = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // File systems without the flag: a hard link also refuses an existing name.
        result = ::link(source.constData(), target.constData());
        if (result == 0) {
            if (Faults *f = detail::faults())
                f->linked(from, to);
            ::unlink(source.constData());
            if (Faults *f = detail::faults())
                f->removed(from);
        }
        if (result == 0)
            return true;
        setError(error, systemError(errno));
        return false;
    }
    if (result == 0) {
        if (Faults *f = detail::faults())
            f->renamed(from, to);
        return true;
    }
    setError(error, systemError(errno));
    return false;
}

namespace {

// Opens the folder and runs sync (syncfs or fsync) on it.
bool syncThrough(const QString &folder, int (*sync)(int), QString *error) {
    if (faultSync(folder, error))
        return false;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, systemError(errno));
        return false;
    }
    const bool ok = sync(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!ok)
        setError(error, systemError(err));
    return ok;
}

} // namespace

bool syncData(const QString &folder, QString *error) {
    if (!syncThrough(folder, ::syncfs, error))
        return false;
    if (Faults *f = detail::faults())
        f->syncedData(folder);
    return true;
}

bool syncFolder(const QString &folder, QString *error) {
    if (!syncThrough(folder, ::fsync, error))
        return false;
    if (Faults *f = detail::faults())
        f->syncedFolder(folder);
    return true;
}

bool sameFile(const QString &a, const QString &b) {
    struct stat first {};
    struct stat second {};
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 || ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    if (first.st_dev == second.st_dev && first.st_ino == second.st_ino)
        return true;
    if (!S_ISREG(first.st_mode) || !S_ISREG(second.st_mode) || first.st_size != second.st_size)
        return false;
    QFile left(a), right(b);
    if (!left.open(QIODevice::ReadOnly) || !right.open(QIODevice::ReadOnly))
        return false;
    while (!left.atEnd()) {
        const QByteArray chunk = left.read(64 * 1024);
        if (chunk.isEmpty() || right.read(chunk.size()) != chunk)
            return false;
    }
    return right.atEnd();
}

bool removeFile(const QString &path, QString *error) {
    if (detail::faults() && detail::faults()->failRemove(path)) {
        setError(error, injected());
        return false;
    }
    if (::unlink(QFile::encodeName(path).constData()) == 0) {
        if (Faults *f = detail::faults())
            f->removed(path);
        return true;
    }
    if (errno == ENOENT)
        return true;
    setError(error, systemError(errno));
    return false;
}

bool writeFileDurably(const QString &path, const QByteArray &bytes, QString *error) {
    // A temporary of ours beside path; gone again unless renamed into place.
    PrivateFile file;
    if (!file.createBeside(path, error) || !file.write(bytes, error))
        return false;
    if (Faults *f = detail::faults())
        f->wrote(file.path(), bytes);
    if (!file.setMode(defaultFileMode(), error) || !file.sync(error))
        return false;
    if (!renameNoReplace(file.path(), path, error))
        return false;
    return syncFolder(QFileInfo(path).absolutePath(), error);
}

unsigned defaultFileMode() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const unsigned mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return 0666 & ~mask;
            }
        }
    }
    return 0644;
}

// ------------------------------------------------------------- the save file

namespace {

constexpr qsizetype SaveBuffer = 64 * 1024;
constexpr int MaxTargetLinks = 40;

// The file a write at target replaces: target, or where the user's own
// links at it lead. "" with *error when a link must not be followed.
QString finalTarget(const QString &target, QString *error) {
    QString current = QFileInfo(target).absoluteFilePath();
    for (int hop = 0; hop < MaxTargetLinks; ++hop) {
        Folder folder;
        if (!folder.open(detail::folderPart(current), error))
            return QString();
        const QString name = detail::namePart(current);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
            setError(error, QStringLiteral("\"%1\" is not a file name").arg(current));
            return QString();
        }
        const QByteArray native = QFile::encodeName(name);
        struct stat link {
        }, dir{};
        if (::fstatat(folder.descriptor(), native.constData(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(link.st_mode))
            return current;
        if (link.st_uid != ::geteuid()) {
            detail::refuse(error, QStringLiteral("\"%1\" is a symbolic link of another user").arg(current));
            return QString();
        }
        if (::fstat(folder.descriptor(), &dir) != 0 || detail::othersCanWrite(dir)) {
            detail::refuse(error,
                           QStringLiteral("\"%1\" is a symbolic link in a folder others can write").arg(current));
            return QString();
        }
        QByteArray text(4096, Qt::Uninitialized);
        const ssize_t n = ::readlinkat(folder.descriptor(), native.constData(), text.data(), std::size_t(text.size()));
        if (n <= 0 || n >= text.size()) {
            setError(error, systemError(n < 0 ? errno : ENAMETOOLONG));
            return QString();
        }
        const QString to = QFile::decodeName(text.left(n));
        current = to.startsWith(u'/') ? to : folder.filePath(to);
    }
    setError(error, systemError(ELOOP));
    return QString();
}

} // namespace

SaveFile::SaveFile(const QString &target, QObject *parent) : QIODevice(parent), m_target(target) {}

SaveFile::~SaveFile() { cancelWriting(); }

bool SaveFile::fail(const QString &why, QString *error) {
    m_failed = true;
    setErrorString(why);
    setError(error, why);
    return false;
}

bool SaveFile::open(OpenMode mode) {
    if (isOpen() || m_file.isOpen())
        return fail(QStringLiteral("\"%1\" is already open").arg(m_target));
    if ((mode & (ReadOnly | Append)) || !(mode & WriteOnly))
        return fail(QStringLiteral("\"%1\" can only be written whole").arg(m_target));
    m_failed = false;
    m_buffer.clear();
    QString why;
    m_final = finalTarget(m_target, &why);
    if (m_final.isEmpty() || !m_file.createBeside(m_final, &why))
        return fail(why);
    setErrorString(QString());
    return QIODevice::open(mode | Unbuffered);
}

void SaveFile::close() { QIODevice::close(); }

qint64 SaveFile::readData(char *data, qint64 maxSize) {
    (void)data;
    (void)maxSize;
    return -1;
}

qint64 SaveFile::writeData(const char *data, qint64 size) {
    if (m_failed || !m_file.isOpen())
        return -1;
    m_buffer.append(data, qsizetype(size));
    if (m_buffer.size() >= SaveBuffer && !flushBuffer())
        return -1;
    return size;
}

bool SaveFile::flushBuffer() {
    if (m_buffer.isEmpty())
        return true;
    QString why;
    const bool written = m_file.write(m_buffer, &why);
    m_buffer.clear();
    return written || fail(why);
}

bool SaveFile::writeFrom(const PrivateFile &source, QString *error) {
    QString why;
    if (m_failed || !m_file.isOpen())
        return fail(m_failed ? errorString() : QStringLiteral("the file is not open"), error);
    if (!flushBuffer() || !m_file.writeFrom(source, &why))
        return fail(why.isEmpty() ? errorString() : why, error);
    return true;
}

bool SaveFile::holdsSameBytes(const PrivateFile &source, QString *error) {
    QString why;
    if (!flushBuffer() || !m_file.holdsSameBytes(source, &why))
        return fail(why.isEmpty() ? errorString() : why, error);
    return true;
}

bool SaveFile::commit(QString *error) {
    QString why;
    if (!m_file.isOpen())
        why = m_failed ? errorString() : QStringLiteral("the file is not open");
    else if (m_failed || !flushBuffer())
        why = errorString();
    if (why.isEmpty()) {
        // The mode of the file replaced, else a new file's.
        struct stat existing {};
        const bool replacing =
            ::fstatat(m_file.folder().descriptor(), QFile::encodeName(detail::namePart(m_final)).constData(), &existing,
                      AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(existing.st_mode);
        const unsigned mode = replacing ? unsigned(existing.st_mode & 07777) : defaultFileMode();
        if (m_file.setMode(mode, &why) && m_file.replace(m_final, &why)) {
            QIODevice::close();
            return true;
        }
    }
    m_file.close();
    QIODevice::close();
    return fail(why, error);
}

void SaveFile::cancelWriting() {
    m_buffer.clear();
    m_file.close();
    QIODevice::close();
}

} // namespace zp::fs
