#include "platform/fs/locks.h"

#include "platform/fs/faults.h"
#include "platform/fs/internal.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zp::fs {

LockFile::~LockFile() { release(); }

LockFile::LockFile(LockFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(other.m_path), m_error(other.m_error) {}

LockFile &LockFile::operator=(LockFile &&other) noexcept {
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = other.m_path;
    }
    return *this;
}

LockFile::Result LockFile::tryLock(const QString &path, bool create) {
    release();
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    if (detail::faults() && detail::faults()->failLockOpen(path)) {
        m_error = QStringLiteral("Permission denied (injected)");
        return Result::Failed;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    const bool existed = ::lstat(name.constData(), &before) == 0;
    const int fd = ::open(name.constData(), flags, 0600);
    if (fd >= 0 && !existed && detail::faults())
        detail::faults()->wrote(path, QByteArray());
    if (fd < 0) {
        const int err = errno;
        m_error = detail::systemError(err);
        return err == ENOENT ? Result::Missing : Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? Result::Busy : Result::Failed;
    }
    m_fd = fd;
    m_path = path;
    return Result::Locked;
}

bool LockFile::holdsPath() const {
    struct stat held {};
    struct stat named {};
    if (m_fd < 0 || ::fstat(m_fd, &held) != 0 || ::lstat(QFile::encodeName(m_path).constData(), &named) != 0)
        return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void LockFile::release(bool removeFile) {
    if (m_fd < 0)
        return;
    if (removeFile)
        ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

} // namespace zp::fs
