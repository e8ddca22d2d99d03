/*
 * Creates, writes, reads and renames private files through the descriptor they were opened with,
 * keeping their Folder open so each later step is relative to the same folder descriptor. create
 * and createBeside open the folder and then call openNew. createBeside marks the file temporary,
 * and close, and so the destructor, then unlinks it provided the name still holds the same device
 * and inode. replace syncs the temporary, renames it over the target within the folder, checks the
 * target again and syncs the folder. openForReading works by path and leaves the folder closed.
 */
#include "platform/fs/privatefile.h"

#include "platform/fs/faults.h"
#include "platform/fs/folderfiles.h"
#include "platform/fs/internal.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zp::fs {

using detail::injected;
using detail::setError;
using detail::systemError;

namespace {

// Reads size bytes at offset through fd, retrying short reads.
bool readAt(int fd, char *data, qint64 size, qint64 offset, QString *error) {
    // A short read advances data, size and offset together; a zero read before size is reached
    // means the file is shorter than expected and fails.
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, std::size_t(size), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            setError(error, got < 0 ? systemError(errno) : QStringLiteral("the file ended early"));
            return false;
        }
        data += got;
        size -= got;
        offset += got;
    }
    return true;
}

// Taken by fstat on the descriptor, not the name, so it is the size of the file actually held.
bool sizeOf(int fd, qint64 &size, QString *error) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        setError(error, systemError(errno));
        return false;
    }
    size = qint64(st.st_size);
    return true;
}

} // namespace

PrivateFile::~PrivateFile() { close(); }

bool PrivateFile::openNew(const QString &prefix, bool random, QString *error) {
    QString name;
    // random also adds the ".tmp" ending; createExclusive fills name with the name it actually
    // made.
    const int fd = detail::createExclusive(m_folder, prefix, random ? QStringLiteral(".tmp") : QString(), random,
                                           O_RDWR, 0600, name, error);
    if (fd < 0)
        return false;
    // Private whatever the umask left.
    ::fchmod(fd, 0600);
    m_fd = fd;
    m_name = name;
    m_path = m_folder.filePath(name);
    // A new file is empty; m_written is handed to writeLimited on each later write and grows with
    // it.
    m_written = 0;
    return true;
}

bool PrivateFile::create(const QString &path, QString *error) {
    close();
    // Cleared here so the file stays when the object closes.
    m_temporary = false;
    if (!m_folder.open(detail::folderPart(path), error))
        return false;
    if (openNew(detail::namePart(path), false, error))
        return true;
    // Closing the folder on failure leaves the object fully closed after a failed create.
    m_folder.close();
    return false;
}

bool PrivateFile::createBeside(const QString &target, QString *error) {
    close();
    if (!m_folder.open(detail::folderPart(target), error))
        return false;
    // ".", the name, ".", six letters and ".tmp": within the 255 bytes of a name.
    if (openNew(u'.' + detail::cutToBytes(detail::namePart(target), 243) + u'.', true, error)) {
        // Set only after the file exists, so a failed createBeside leaves nothing for close() to
        // remove.
        m_temporary = true;
        return true;
    }
    m_folder.close();
    return false;
}

bool PrivateFile::openForReading(const QString &path, QString *error) {
    close();
    m_temporary = false;
    if (Faults *f = detail::faults(); f && f->failRead(path)) {
        setError(error, injected());
        return false;
    }
    // Without blocking: opening a FIFO to read waits for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        setError(error, systemError(errno));
        return false;
    }
    struct stat st {};
    // Judged on the opened descriptor: it must be a regular file owned by the effective user, else
    // it is closed and refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        setError(error, QStringLiteral("\"%1\" is not a regular file of ours").arg(escapedName(path)));
        return false;
    }
    // O_NONBLOCK served only the open; clearing it lets later reads block as on an ordinary file.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        setError(error, systemError(errno));
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    m_written = 0;
    return true;
}

bool PrivateFile::write(const char *data, qint64 size, QString *error) {
    if (m_fd < 0) {
        setError(error, QStringLiteral("the file is not open"));
        return false;
    }
    // writeLimited returns how far it got, so m_written follows the file's length even after a cut
    // write, and true comes only when all of size went.
    const qint64 done = detail::writeLimited(m_fd, m_path, data, size, m_written, error);
    m_written += done;
    return done == size;
}

QString PrivateFile::descriptorName(QString *error) const {
    if (m_fd < 0) {
        setError(error, QStringLiteral("the file is not open"));
        return QString();
    }
    // The inode reached through /proc is compared with the descriptor's, so a name that does not
    // lead back to this file is refused rather than returned.
    const QString name = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    struct stat named {
    }, held{};
    if ((detail::faults() && detail::faults()->failRead(name)) ||
        ::stat(QFile::encodeName(name).constData(), &named) != 0 || ::fstat(m_fd, &held) != 0 ||
        named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
        setError(error, QStringLiteral("%1 does not lead to the file: /proc must be mounted").arg(name));
        return QString();
    }
    return name;
}

bool PrivateFile::adoptWritten(QString *error) {
    if (m_fd < 0) {
        setError(error, QStringLiteral("the file is not open"));
        return false;
    }
    qint64 size = 0;
    if (!sizeOf(m_fd, size, error))
        return false;
    // A limit of -1, or no fault hook, means no limit; the limit is applied to the size the
    // outside writer left.
    if (const qint64 limit = detail::faults() ? detail::faults()->writeLimit(m_path) : -1; limit >= 0 && size > limit) {
        // As a write that stopped at the limit would have left it.
        if (::ftruncate(m_fd, off_t(limit)) == 0)
            size = limit;
        // m_written follows the real size even when ftruncate fails and the file stays longer.
        m_written = size;
        setError(error, injected());
        return false;
    }
    m_written = size;
    // The outside writer used its own offset, so moving this descriptor's offset to the end makes
    // later write() calls append.
    if (::lseek(m_fd, 0, SEEK_END) < 0) {
        setError(error, systemError(errno));
        return false;
    }
    return true;
}

bool PrivateFile::readAll(QByteArray &bytes, QString *error) const {
    bytes.clear();
    qint64 size = 0;
    if (m_fd < 0) {
        setError(error, QStringLiteral("the file is not open"));
        return false;
    }
    if (!sizeOf(m_fd, size, error))
        return false;
    // A file that grows after fstat is read only to the size seen; one that shrinks fails in
    // readAt and leaves bytes empty.
    bytes.resize(qsizetype(size));
    if (!readAt(m_fd, bytes.data(), size, 0, error)) {
        bytes.clear();
        return false;
    }
    return true;
}

bool PrivateFile::setMode(unsigned mode, QString *error) {
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops any other
    // bits.
    if (m_fd < 0 || ::fchmod(m_fd, mode_t(mode & 07777)) != 0) {
        setError(error, m_fd < 0 ? QStringLiteral("the file is not open") : systemError(errno));
        return false;
    }
    return true;
}

bool PrivateFile::sync(QString *error) {
    if (!detail::syncDescriptor(m_fd, m_path, QStringLiteral("the file is not open"), error))
        return false;
    if (Faults *f = detail::faults())
        f->syncedFile(m_path);
    return true;
}

bool PrivateFile::nameHoldsThisFile(const QString &name) const {
    struct stat named {
    }, held{};
    // AT_SYMLINK_NOFOLLOW describes a link at the name itself, which is never a regular file and
    // so never matches.
    return m_fd >= 0 && m_folder.isOpen() &&
           ::fstatat(m_folder.descriptor(), QFile::encodeName(name).constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(m_fd, &held) == 0 && S_ISREG(named.st_mode) && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

void PrivateFile::removeTemporary() {
    if (!m_temporary)
        return;
    // Cleared first, so a later close() never tries again, even when the removal below is skipped
    // or fails.
    m_temporary = false;
    // Whatever else now stands at the name is not ours to remove.
    if (!nameHoldsThisFile(m_name))
        return;
    Faults *f = detail::faults();
    if (f && f->failRemove(m_path))
        return;
    if (::unlinkat(m_folder.descriptor(), QFile::encodeName(m_name).constData(), 0) == 0 && f)
        f->removed(m_path);
}

bool PrivateFile::replace(const QString &target, QString *error) {
    if (m_fd < 0 || !m_temporary) {
        setError(error, QStringLiteral("no temporary file to put in place"));
        return false;
    }
    auto fail = [&](const QString &why) {
        setError(error, why);
        close();
        return false;
    };
    const QString name = detail::namePart(target);
    // Target must be in the temporary's own folder so renameat stays within one folder descriptor;
    // a target elsewhere fails and, through close(), removes the temporary.
    if (detail::folderPart(target) != m_folder.path() || name.isEmpty() || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return fail(QStringLiteral("\"%1\" is not beside its temporary file").arg(escapedName(target)));
    QString why;
    // Synced before the rename so the content reaches the disk before target names it.
    if (!sync(&why))
        return fail(why);
    Faults *f = detail::faults();
    if (f)
        f->beforeReplace(m_path, target);
    // Checked again just before renaming, so a file someone else put at the temporary's name is
    // not moved over target.
    if (!nameHoldsThisFile(m_name))
        return fail(QStringLiteral("the temporary file \"%1\" was replaced by another").arg(escapedName(m_path)));
    if (f && f->failRename(m_path, target))
        return fail(injected());
    const int folder = m_folder.descriptor();
    if (::renameat(folder, QFile::encodeName(m_name).constData(), folder, QFile::encodeName(name).constData()) != 0)
        return fail(systemError(errno));
    if (f)
        f->renamed(m_path, target);
    // Nothing is left at the temporary's name after the rename, so close() must not try to remove
    // it.
    m_temporary = false;
    if (!nameHoldsThisFile(name)) {
        // Swapped between the check and the rename: what is at target now is not what was written.
        m_path = target;
        return fail(QStringLiteral("\"%1\" does not hold the file written").arg(escapedName(target)));
    }
    m_path = target;
    m_name = name;
    // The folder is moved out before close(), which would otherwise close it, so the rename can
    // still be made durable by syncing the folder.
    Folder placed = std::move(m_folder);
    close();
    return placed.sync(error);
}

void PrivateFile::close() {
    // Removal comes before closing because nameHoldsThisFile needs both the descriptor and the
    // folder still open.
    removeTemporary();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_folder.close();
}

QString makePrivateFolder(const QString &parent, const QString &prefix, QString *error) {
    // mkdtemp replaces the six X characters in place and makes the folder with mode 0700; the
    // filled-in pattern is the path returned.
    QByteArray pattern = QFile::encodeName(parent + u'/' + prefix) + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        setError(error, systemError(errno));
        return QString();
    }
    return QFile::decodeName(pattern);
}

} // namespace zp::fs
