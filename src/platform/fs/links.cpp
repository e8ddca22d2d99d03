/*
 * Guards writes against planted symbolic links and holds folders by descriptor. plantedLinkProblem
 * judges a path with every link it leads through, folderLinkProblem judges one link met on the way
 * to a folder, and Folder::open walks a path a name at a time from the root with O_PATH
 * descriptors, applying folderLinkProblem to each link before walking its text. The opened Folder
 * owns one descriptor, either a readable one that can be listed and synced or, for a drop box, the
 * O_PATH one. Folder::sync syncs the readable kind directly and the other through its file system,
 * logging once per folder identity.
 */
#include "platform/fs/links.h"

#include "platform/core/log.h"
#include "platform/fs/faults.h"
#include "platform/fs/folderfiles.h"
#include "platform/fs/internal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zp::fs {

using detail::setError;
using detail::systemError;

QString plantedLinkProblem(const QString &path) {
    // Every link on the way, as a writer that follows links would.
    QString current = path;
    // At most 40 links are followed; an lstat that fails, for a name not there, or a name that is
    // not a link, ends the chain with no problem.
    for (int hop = 0; hop < 40 && !current.isEmpty(); ++hop) {
        struct stat link {};
        if (::lstat(QFile::encodeName(current).constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return QString();
        // Here only the effective user's own links pass, root's too are refused, unlike
        // folderLinkProblem.
        if (link.st_uid != ::geteuid())
            return QStringLiteral("\"%1\" is a symbolic link of another user").arg(escapedName(current));
        const QString folder = QFileInfo(current).absolutePath();
        struct stat dir {};
        if (::stat(QFile::encodeName(folder).constData(), &dir) != 0)
            return QStringLiteral("the folder of the symbolic link \"%1\" cannot be checked: %2")
                .arg(escapedName(current), systemError(errno));
        if (detail::othersCanWrite(dir))
            return QStringLiteral("\"%1\" is a symbolic link in a folder others can write").arg(escapedName(current));
        // QFileInfo gives the target as an absolute path, so the next lstat is checked against the
        // link's own folder and not the working one.
        current = QFileInfo(current).symLinkTarget();
    }
    return QString();
}

QString folderLinkProblem(const QString &link, unsigned linkOwner, const struct stat &folder) {
    // Example: in /tmp (mode 1777, owned by root), a link owned by root passes every test, because
    // the sticky folder's owner is its owner too, while a link owned by another plain user is
    // refused at this first test.
    if (linkOwner != ::geteuid() && linkOwner != 0)
        return QStringLiteral("\"%1\" is a symbolic link of another user").arg(escapedName(link));
    if (!detail::othersCanWrite(folder))
        return QString();
    if ((folder.st_mode & S_ISVTX) == 0)
        return QStringLiteral("\"%1\" is a symbolic link in a folder others can write").arg(escapedName(link));
    if (linkOwner != ::geteuid() && linkOwner != folder.st_uid)
        return QStringLiteral("\"%1\" is a symbolic link in a shared folder, owned by neither the user nor the "
                              "folder's owner")
            .arg(escapedName(link));
    return QString();
}

namespace {

constexpr int MaxLinks = 40;

// "/a//./b/" gives a and b. ".." is kept for the walk to take from the folder reached.
std::deque<QByteArray> pathParts(const QByteArray &path) {
    std::deque<QByteArray> parts;
    for (const QByteArray &part : path.split('/'))
        if (!part.isEmpty() && part != ".")
            parts.push_back(part);
    return parts;
}

// The text of the link fd (opened with O_PATH | O_NOFOLLOW).
bool readLink(int fd, QByteArray &text) {
    QByteArray buffer(4096, Qt::Uninitialized);
    // An empty name on a descriptor opened with O_PATH | O_NOFOLLOW reads the link itself. A text
    // filling the whole buffer may be cut, so it is refused as too long.
    const ssize_t n = ::readlinkat(fd, "", buffer.data(), std::size_t(buffer.size()));
    if (n < 0)
        return false;
    if (n >= buffer.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    text = buffer.left(n);
    return true;
}

} // namespace

Folder::~Folder() { close(); }

// The moved-from folder is left closed (-1), so its destructor closes nothing.
Folder::Folder(Folder &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)) {}

Folder &Folder::operator=(Folder &&other) noexcept {
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

void Folder::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    // Reset even when nothing was open, so close can be called again.
    m_fd = -1;
}

QString Folder::filePath(const QString &name) const {
    // At the root this gives "/name" rather than "//name".
    return m_path == QLatin1String("/") ? m_path + name : m_path + u'/' + name;
}

bool Folder::open(const QString &path, QString *error) {
    bool refused = false;
    QString why;
    // Only a refused link is logged through refuse; any other failure is just passed to *error.
    if (open(path, &why, &refused))
        return true;
    if (refused)
        detail::refuse(error, why);
    else
        setError(error, why);
    return false;
}

bool Folder::open(const QString &path, QString *error, bool *refused) {
    // Closed first, so a failed open leaves the folder closed and not holding the previous
    // descriptor.
    close();
    if (refused)
        *refused = false;
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
    if (Faults *f = detail::faults())
        f->walked(absolute);
    // Walked a name at a time from the root: a folder is opened without
    // following a link, and a link is read and checked before its text is
    // walked in turn (".." as the kernel takes it, from the folder reached).
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, systemError(errno));
        return false;
    }
    auto fail = [&](const QString &why) {
        ::close(fd);
        setError(error, why);
        return false;
    };
    std::deque<QByteArray> parts = pathParts(QFile::encodeName(absolute));
    QByteArray walked = "/";
    int links = 0;
    while (!parts.empty()) {
        const QByteArray name = parts.front();
        parts.pop_front();
        // With O_NOFOLLOW and O_DIRECTORY, a link here fails with ELOOP or ENOTDIR instead of
        // being followed, and that falls through to the link path below.
        const int next = ::openat(fd, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next >= 0) {
            ::close(fd);
            fd = next;
            // The walked text keeps the path for messages: "/a/b" with ".." becomes "/a", and "/a"
            // becomes "/" since max keeps the leading slash.
            if (name == "..")
                walked.truncate(std::max<qsizetype>(1, walked.lastIndexOf('/')));
            else
                walked += (walked.endsWith('/') ? "" : "/") + name;
            continue;
        }
        // Any other error, a missing name for one, ends the walk.
        if (errno != ENOTDIR && errno != ELOOP)
            return fail(QStringLiteral("\"%1\": %2").arg(escapedName(absolute), systemError(errno)));
        // Opened again without O_DIRECTORY to learn whether the entry is a link or a plain file;
        // the stat of the holding folder is taken with it for folderLinkProblem.
        const int link = ::openat(fd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (link < 0)
            return fail(QStringLiteral("\"%1\": %2").arg(escapedName(absolute), systemError(errno)));
        struct stat linkStat {
        }, folderStat{};
        QByteArray text;
        const bool read = ::fstat(link, &linkStat) == 0 && ::fstat(fd, &folderStat) == 0 &&
                          (!S_ISLNK(linkStat.st_mode) || readLink(link, text));
        const int err = errno;
        ::close(link);
        if (!read)
            return fail(QStringLiteral("\"%1\": %2").arg(escapedName(absolute), systemError(err)));
        if (!S_ISLNK(linkStat.st_mode))
            return fail(QStringLiteral("\"%1\": %2").arg(escapedName(absolute), systemError(ENOTDIR)));
        const QString linkPath = QFile::decodeName(walked + (walked.endsWith('/') ? "" : "/") + name);
        // The link is judged against the folder that holds it, as folderLinkProblem expects,
        // before any of its text is walked.
        if (const QString why = folderLinkProblem(linkPath, linkStat.st_uid, folderStat); !why.isEmpty()) {
            ::close(fd);
            // Closed here rather than through fail, which does not set *refused; the caller then
            // logs or words the refusal itself.
            fd = -1;
            if (refused)
                *refused = true;
            setError(error, why);
            return false;
        }
        if (++links > MaxLinks)
            return fail(QStringLiteral("\"%1\": %2").arg(escapedName(absolute), systemError(ELOOP)));
        // The link's text goes before the names still to walk, so "/a/l/c" with l pointing to
        // "x/y" continues as x, y, c from the folder holding l.
        std::deque<QByteArray> target = pathParts(text);
        parts.insert(parts.begin(), target.begin(), target.end());
        // An absolute text restarts from the root; a relative one continues from the folder
        // holding the link.
        if (text.startsWith('/')) {
            const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (root < 0)
                return fail(systemError(errno));
            ::close(fd);
            fd = root;
            walked = "/";
        }
    }
    // A real descriptor for the folder, so it can be synced; a folder the
    // user may write but not read is held by its path alone.
    int folder = -1;
    // The seam can make the folder seem unreadable, so the drop-box path runs in tests.
    if (Faults *f = detail::faults(); f && f->folderUnreadable(absolute))
        errno = EACCES;
    else
        folder = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::close(fd);
        fd = folder;
    } else if (errno != EACCES) {
        return fail(QStringLiteral("\"%1\": %2").arg(escapedName(absolute), systemError(errno)));
    }
    m_fd = fd;
    // A trailing slash is dropped, so filePath makes "/srv/drop/name" and not "/srv/drop//name";
    // "/" stays as it is.
    m_path = absolute.size() > 1 && absolute.endsWith(u'/') ? absolute.chopped(1) : absolute;
    return true;
}

FolderIdentity Folder::identity() const {
    struct stat st {};
    // A closed folder gives device 0 and inode 0, which isValid reads as invalid.
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return {};
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

// A descriptor kept from the walk still carries O_PATH: that marks a folder held by its path
// alone.
bool Folder::readable() const { return m_fd >= 0 && (::fcntl(m_fd, F_GETFL) & O_PATH) == 0; }

// The file system of a folder held by its path alone, synced through the
// folder above it when that one can be read and lies on the same file system:
// syncfs commits the renames made in every folder of it.
static bool syncFileSystemAbove(int fd) {
    // ".." is taken from the folder's descriptor, not from its path, so it names the folder
    // actually opened.
    const int above = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (above < 0)
        return false;
    struct stat here {
    }, there{};
    // If the folder is a mount point, the folder above lies on another file system, and syncing
    // that one would not commit this folder's renames.
    const bool ok =
        ::fstat(fd, &here) == 0 && ::fstat(above, &there) == 0 && here.st_dev == there.st_dev && ::syncfs(above) == 0;
    ::close(above);
    return ok;
}

bool Folder::sync(QString *error) const {
    if (m_fd >= 0 && !readable()) {
        // Held by its path alone: the folder itself cannot be synced. What
        // was renamed into it was synced before; the renames are made to
        // last through its file system where the folder above it allows.
        const bool synced = syncFileSystemAbove(m_fd);
        // Shared by every Folder and guarded by the mutex, so the warning appears once per folder
        // identity for the whole run, whatever path spelled it.
        static QMutex mutex;
        static std::set<FolderIdentity> said;
        const QMutexLocker lock(&mutex);
        if (said.insert(identity()).second)
            log::warning(detail::zpFiles(),
                         synced ? QStringLiteral("The folder \"%1\" cannot be read (a drop box): it is written "
                                                 "without a listing, and its file system is synced in its place")
                                      .arg(escapedName(m_path))
                                : QStringLiteral("The folder \"%1\" cannot be read (a drop box): it is written without "
                                                 "a listing and not synced, so a power cut may lose the names just "
                                                 "written in it")
                                      .arg(escapedName(m_path)));
        if (synced)
            if (Faults *f = detail::faults())
                f->syncedFolder(m_path);
        // True even when nothing could be synced: the caller carries on, and the warning above
        // stands for the lost guarantee.
        return true;
    }
    // A closed folder reaches this call too, and fails with "the folder is not open".
    if (!detail::syncDescriptor(m_fd, m_path, QStringLiteral("the folder is not open"), error))
        return false;
    if (Faults *f = detail::faults())
        f->syncedFolder(m_path);
    return true;
}

} // namespace zp::fs
