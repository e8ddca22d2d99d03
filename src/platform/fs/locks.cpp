/*
 * Takes non-blocking exclusive flock locks on files opened relative to a Folder descriptor with
 * O_NOFOLLOW, and the open descriptor is the lock for as long as the object keeps it. The path
 * form of tryLock opens the folder and hands over to the folder form, and both drop any lock
 * already held first. holdsPath and holdsIn compare the device and inode of the held descriptor
 * with what the name resolves to now. remove uses the same check so it unlinks only the file it
 * locked, and closing the descriptor, in release or remove, drops the lock.
 */
#include "platform/fs/locks.h"

#include "platform/fs/faults.h"
#include "platform/fs/folderfiles.h"
#include "platform/fs/internal.h"
#include "platform/fs/links.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zp::fs {

LockFile::~LockFile() { release(); }

// Leaves other at -1, so its destructor and release() find nothing to close and the lock moves
// with the descriptor.
LockFile::LockFile(LockFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(other.m_path), m_error(other.m_error) {}

LockFile &LockFile::operator=(LockFile &&other) noexcept {
    // The self-check matters because release() comes first: a self-move would otherwise close the
    // descriptor it then takes over.
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = other.m_path;
    }
    return *this;
}

LockFile::Result LockFile::tryLock(const QString &path, bool create) {
    release();
    Folder folder;
    if (!folder.open(detail::folderPart(path), &m_error))
        return Result::Failed;
    return tryLock(folder, detail::namePart(path), create);
}

LockFile::Result LockFile::tryLock(const Folder &folder, const QString &name, bool create, const QByteArray &stamp) {
    release();
    const QString path = folder.filePath(name);
    // O_NOFOLLOW refuses a link at the final name; the 0600 mode given to openat applies only when
    // O_CREAT makes the file.
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    if (detail::faults() && detail::faults()->failLockOpen(path)) {
        m_error = QStringLiteral("Permission denied (injected)");
        return Result::Failed;
    }
    if (!folder.isOpen()) {
        m_error = QStringLiteral("the folder is not open");
        return Result::Failed;
    }
    // Looked up before the open so that only a file this call creates gets the stamp; an existing
    // file's content is never written.
    const bool existed = existsIn(folder, name);
    const int fd = ::openat(folder.descriptor(), QFile::encodeName(name).constData(), flags, 0600);
    const bool made = fd >= 0 && !existed;
    // A stamp that cannot be written leaves the file empty, as an earlier
    // version's lock file is.
    const bool stamped =
        made && !stamp.isEmpty() && ::pwrite(fd, stamp.constData(), std::size_t(stamp.size()), 0) == stamp.size();
    if (made && detail::faults())
        detail::faults()->wrote(path, stamped ? stamp : QByteArray());
    if (fd < 0) {
        const int err = errno;
        m_error = detail::systemError(err);
        // ENOENT maps to Missing so a caller can tell an absent file from other errors; every
        // other errno is Failed.
        return err == ENOENT ? Result::Missing : Result::Failed;
    }
    // LOCK_NB makes a lock held through any other descriptor, even one in this process, fail at
    // once with EWOULDBLOCK (Busy) instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? Result::Busy : Result::Failed;
    }
    m_fd = fd;
    m_path = path;
    return Result::Locked;
}

namespace {

// Whether name in folder is the file open at fd.
bool namesFile(const Folder &folder, const QString &name, int fd) {
    struct stat held {
    }, named{};
    return fd >= 0 && folder.isOpen() && ::fstat(fd, &held) == 0 &&
           ::fstatat(folder.descriptor(), QFile::encodeName(name).constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

bool LockFile::holdsPath() const {
    if (m_fd < 0)
        return false;
    Folder folder;
    bool refused = false;
    // Error text is discarded: a folder that cannot be walked again simply counts as not holding
    // the path.
    return folder.open(detail::folderPart(m_path), nullptr, &refused) &&
           namesFile(folder, detail::namePart(m_path), m_fd);
}

bool LockFile::holdsIn(const Folder &folder) const {
    return m_fd >= 0 && namesFile(folder, detail::namePart(m_path), m_fd);
}

void LockFile::release(bool removeFile) {
    if (m_fd < 0)
        return;
    // remove() does its own close and reset; its result is dropped here.
    if (removeFile) {
        remove();
        return;
    }
    ::close(m_fd);
    m_fd = -1;
}

bool LockFile::remove(QString *error) {
    if (m_fd < 0) {
        detail::setError(error, QStringLiteral("the lock is not held"));
        return false;
    }
    Folder folder;
    bool refused = false;
    bool removed = true;
    const QString name = detail::namePart(m_path);
    // When the name now holds another file or nothing, removed stays true: only our own file is
    // unlinked, and its absence is not a failure.
    if (folder.open(detail::folderPart(m_path), error, &refused) && namesFile(folder, name, m_fd))
        removed = removeIn(folder, name, error);
    else if (!folder.isOpen())
        removed = false;
    ::close(m_fd);
    m_fd = -1;
    return removed;
}

} // namespace zp::fs
