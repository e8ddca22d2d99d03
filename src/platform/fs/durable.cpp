#include "platform/fs/durable.h"

#include "platform/fs/faults.h"
#include "platform/fs/folderfiles.h"
#include "platform/fs/internal.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace zp::fs {

using detail::faultSync;
using detail::injected;
using detail::randomSuffix;
using detail::setError;
using detail::systemError;

namespace {

constexpr char AccessListName[] = "system.posix_acl_access";

// The access list of the open file fd: true with its bytes, or "" when it has
// none (or its file system keeps none); false when it cannot be read.
bool accessListAt(int fd, QByteArray &list) {
    list.clear();
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, AccessListName, nullptr, 0);
        if (size < 0)
            return errno == ENODATA || errno == ENOTSUP;
        if (size == 0)
            return true;
        list.resize(qsizetype(size));
        const ssize_t got = ::fgetxattr(fd, AccessListName, list.data(), std::size_t(size));
        if (got >= 0) {
            list.truncate(qsizetype(got));
            return true;
        }
        if (errno != ERANGE) // else it grew meanwhile
            break;
    }
    list.clear();
    return false;
}

// Gives the open file fd what a new file gets (newFileAccess): its mode, and
// its access list or none.
bool giveNewFileAccess(int fd, const NewFileAccess &access, QString *error) {
    bool given = ::fchmod(fd, mode_t(access.mode & 0777)) == 0;
    if (given && !access.list.isEmpty())
        given = ::fsetxattr(fd, AccessListName, access.list.constData(), std::size_t(access.list.size()), 0) == 0;
    else if (given && ::fremovexattr(fd, AccessListName) != 0)
        given = errno == ENODATA || errno == ENOTSUP;
    if (!given)
        setError(error, systemError(errno));
    return given;
}

} // namespace

bool newFileAccess(const Folder &folder, const QString &name, NewFileAccess &access, QString *error) {
    access = NewFileAccess();
    QString probe;
    const int fd = detail::createExclusive(folder, u'.' + detail::cutToBytes(name, 243) + u'.', QStringLiteral(".tmp"),
                                           true, O_RDONLY, 0666, probe, error);
    if (fd < 0)
        return false;
    struct stat made {};
    bool read = ::fstat(fd, &made) == 0;
    int why = read ? 0 : errno;
    if (read && !accessListAt(fd, access.list)) {
        read = false;
        why = errno;
    }
    ::unlinkat(folder.descriptor(), QFile::encodeName(probe).constData(), 0);
    ::close(fd);
    if (!read) {
        setError(error, systemError(why));
        return false;
    }
    access.mode = unsigned(made.st_mode & 0777);
    return true;
}

bool writeFileDurably(const QString &path, const QByteArray &bytes, QString *error) {
    // A temporary of ours beside path; gone again unless renamed into place.
    PrivateFile file;
    if (!file.createBeside(path, error) || !file.write(bytes, error))
        return false;
    if (Faults *f = detail::faults())
        f->wrote(file.path(), bytes);
    NewFileAccess access;
    if (!newFileAccess(file.folder(), detail::namePart(path), access, error) ||
        !giveNewFileAccess(file.descriptor(), access, error) || !file.sync(error))
        return false;
    return renameIn(file.folder(), detail::namePart(file.path()), detail::namePart(path), error) &&
           file.folder().sync(error);
}

unsigned defaultFileMode() {
    // The process's own record where /proc can be read: reading it changes
    // nothing other threads see.
    const QString status = QStringLiteral("/proc/self/status");
    QFile record(status);
    if (!(detail::faults() && detail::faults()->failRead(status)) && record.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : record.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const unsigned mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return 0666 & ~mask;
            }
        }
    }
    // Else the mask is set and set back, one reader at a time; a file another
    // thread makes meanwhile gets no access at all, never more than its mask.
    static std::mutex reading;
    const std::lock_guard<std::mutex> one(reading);
    const mode_t mask = ::umask(0777);
    ::umask(mask);
    return 0666 & ~unsigned(mask);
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
            setError(error, QStringLiteral("\"%1\" is not a file name").arg(escapedName(current)));
            return QString();
        }
        const QByteArray native = QFile::encodeName(name);
        struct stat link {
        }, dir{};
        if (::fstatat(folder.descriptor(), native.constData(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(link.st_mode))
            return current;
        if (link.st_uid != ::geteuid()) {
            detail::refuse(error,
                           QStringLiteral("\"%1\" is a symbolic link of another user").arg(escapedName(current)));
            return QString();
        }
        if (::fstat(folder.descriptor(), &dir) != 0 || detail::othersCanWrite(dir)) {
            detail::refuse(
                error,
                QStringLiteral("\"%1\" is a symbolic link in a folder others can write").arg(escapedName(current)));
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

// An access list as the kernel stores it: a version word, then entries of a
// tag and a permission (16 bits each) and an id (32 bits), little-endian.
constexpr quint16 AclGroupObject = 0x04, AclMask = 0x10;

// The access the owning group gets from an access list (its entry, limited
// by the mask), as the mode bits 070.
unsigned owningGroupAccess(const QByteArray &list) {
    const auto word = [&list](qsizetype i) {
        return unsigned(quint8(list.at(i))) | unsigned(quint8(list.at(i + 1))) << 8;
    };
    unsigned group = 7, mask = 7;
    for (qsizetype at = 4; at + 8 <= list.size(); at += 8) {
        if (word(at) == AclGroupObject)
            group = word(at + 2) & 7u;
        else if (word(at) == AclMask)
            mask = word(at + 2) & 7u;
    }
    return (group & mask) << 3;
}

enum class AccessList { None, Held, Unknown };

// The access list of the regular file existing at name in folder: None when
// it has none (or its file system keeps none), Held with its bytes, Unknown
// when it cannot be read (the file cannot be opened, or was swapped).
AccessList accessListOf(int folder, const QByteArray &name, const struct stat &existing, QByteArray &list) {
    list.clear();
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return AccessList::Unknown;
    struct stat opened {};
    AccessList found = AccessList::Unknown;
    if (::fstat(fd, &opened) == 0 && opened.st_dev == existing.st_dev && opened.st_ino == existing.st_ino) {
        const ssize_t size = ::fgetxattr(fd, AccessListName, nullptr, 0);
        if (size < 0 && (errno == ENODATA || errno == ENOTSUP)) {
            found = AccessList::None;
        } else if (size > 0) {
            list.resize(qsizetype(size));
            if (::fgetxattr(fd, AccessListName, list.data(), std::size_t(size)) == size)
                found = AccessList::Held;
        }
    }
    ::close(fd);
    return found;
}

bool changeMode(int fd, unsigned mode, QString *error) {
    if (::fchmod(fd, mode_t(mode)) == 0)
        return true;
    setError(error, systemError(errno));
    return false;
}

// Gives the new file at fd the permission bits, the group and the access list
// of the user's own file it replaces (existing, at name in folder), as the
// file system's copy tools do. Where the group or the list cannot be given,
// the file gets no list, the group and others no more than a new file's mode
// (fresh) gives them, and the group no more than the list gave the owning
// group; where the group is not the one replaced, its members were others to
// the replaced file, and get no more than it gave others.
bool carryOver(int fd, int folder, const QByteArray &name, const struct stat &existing, const NewFileAccess &fresh,
               QString *error) {
    QByteArray list;
    const AccessList held = accessListOf(folder, name, existing, list);
    struct stat made {};
    if (::fstat(fd, &made) != 0) {
        setError(error, systemError(errno));
        return false;
    }
    // Allowed where the user belongs to the group.
    const bool groupKept = made.st_gid == existing.st_gid || ::fchown(fd, uid_t(-1), existing.st_gid) == 0;
    unsigned mode = unsigned(existing.st_mode & 0777);
    bool carried = groupKept && held != AccessList::Unknown;
    if (!changeMode(fd, carried ? mode : 0600, error))
        return false;
    // A list the folder's default list gave the new file is not the one replaced.
    if (carried && held == AccessList::Held)
        carried = ::fsetxattr(fd, AccessListName, list.constData(), std::size_t(list.size()), 0) == 0;
    else if (::fremovexattr(fd, AccessListName) != 0 && errno != ENODATA && errno != ENOTSUP)
        carried = false;
    if (carried)
        return true;
    if (held == AccessList::Held) {
        ::fremovexattr(fd, AccessListName);
        mode = (mode & 0707) | owningGroupAccess(list);
    }
    if (!groupKept)
        mode &= 0707 | (mode & 07) << 3;
    return changeMode(fd, mode & (0700 | fresh.mode), error);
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
        return fail(QStringLiteral("\"%1\" is already open").arg(escapedName(m_target)));
    if ((mode & (ReadOnly | Append)) || !(mode & WriteOnly))
        return fail(QStringLiteral("\"%1\" can only be written whole").arg(escapedName(m_target)));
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
        // The permission bits, group and access list of the user's own file
        // replaced, else what a new file gets in the folder: another user's
        // mode is theirs to choose, and set-user-ID, set-group-ID and sticky
        // are never kept.
        const QByteArray name = QFile::encodeName(detail::namePart(m_final));
        const int folder = m_file.folder().descriptor();
        struct stat existing {};
        const bool replacing =
            ::fstatat(folder, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode);
        const bool own = replacing && existing.st_uid == ::geteuid() &&
                         !(detail::faults() && detail::faults()->ownedByAnother(m_final));
        NewFileAccess fresh;
        const bool moded = newFileAccess(m_file.folder(), detail::namePart(m_final), fresh, &why) &&
                           (own ? carryOver(m_file.descriptor(), folder, name, existing, fresh, &why)
                                : giveNewFileAccess(m_file.descriptor(), fresh, &why));
        if (moded && m_file.replace(m_final, &why)) {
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
