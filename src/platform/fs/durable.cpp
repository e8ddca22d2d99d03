#include "platform/fs/durable.h"

#include "platform/fs/faults.h"
#include "platform/fs/folderfiles.h"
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

bool writeFileDurably(const QString &path, const QByteArray &bytes, QString *error) {
    // A temporary of ours beside path; gone again unless renamed into place.
    PrivateFile file;
    if (!file.createBeside(path, error) || !file.write(bytes, error))
        return false;
    if (Faults *f = detail::faults())
        f->wrote(file.path(), bytes);
    if (!file.setMode(defaultFileMode(), error) || !file.sync(error))
        return false;
    return renameIn(file.folder(), detail::namePart(file.path()), detail::namePart(path), error) &&
           file.folder().sync(error);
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

bool SaveFile::adoptWritten(QString *error) {
    QString why;
    if (m_failed || !m_file.isOpen())
        return fail(m_failed ? errorString() : QStringLiteral("the file is not open"), error);
    if (!flushBuffer() || !m_file.adoptWritten(&why))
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
        // The permission bits of the user's own file replaced, else a new
        // file's mode: another user's mode is theirs to choose, and
        // set-user-ID, set-group-ID and sticky are never kept.
        struct stat existing {};
        const bool replacing =
            ::fstatat(m_file.folder().descriptor(), QFile::encodeName(detail::namePart(m_final)).constData(), &existing,
                      AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(existing.st_mode);
        const bool own = replacing && existing.st_uid == ::geteuid() &&
                         !(detail::faults() && detail::faults()->ownedByAnother(m_final));
        const unsigned mode = own ? unsigned(existing.st_mode & 0777) : defaultFileMode();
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
