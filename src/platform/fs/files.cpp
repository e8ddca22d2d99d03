/*
 * Gives the file layer its path checks, wildcard listing, durable writes, private files and
 * folders, bounded reads and exclusive locks. Each operation asks the file-local g_faults first,
 * so a test can make it fail as the system would and be told what went through. Durable writes go
 * through a temporary in the target's folder: written and synced, moved into place with
 * renameNoReplace or PrivateFile::replace, then the folder synced. openSaveFile and
 * plantedLinkProblem refuse symbolic links of another user or in folders others can write, and log
 * each refusal. PrivateFile holds one descriptor and, when it made a temporary, removes it on
 * close unless it was renamed into place.
 */
#include "platform/fs/files.h"

#include "platform/core/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zp::fs {

namespace {

// Category under which refused writes are logged as warnings.
Q_LOGGING_CATEGORY(zpFiles, "zp.files")

Faults *g_faults = nullptr;

// The message for an errno value, decoded from the local 8-bit encoding.
QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Every error out-parameter here is optional: a null error just drops the message.
void setError(QString *error, const QString &why) {
    if (error)
        *error = why;
}

// The message given for every failure the test seam injects.
const QString kInjected = QStringLiteral("Input/output error (injected)");

// Six characters drawn from 62 letters and digits, about 5.7e10 names, so temporaries made at once
// rarely collide.
QString randomSuffix() {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString s;
    for (int i = 0; i < 6; ++i)
        s += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]);
    return s;
}

// Turns a DOS-style wildcard into an expression: * any run, ? one character, everything else
// literal; e.g. "*.TXT" becomes .*\.TXT and matches "notes.txt".
QRegularExpression wildcardExpression(const QString &pattern) {
    QString re;
    re.reserve(pattern.size() * 2 + 8);
    for (QChar c : pattern) {
        if (c == u'*')
            re += QLatin1String(".*");
        else if (c == u'?')
            re += u'.';
        else
            re += QRegularExpression::escape(QString(c));
    }
    // Anchored so the whole name must match, case-insensitive, and with dot matching everything so
    // * and ? also cover a line break in a name.
    return QRegularExpression(QRegularExpression::anchoredPattern(re),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::DotMatchesEverythingOption);
}

// True when the seam injects a sync failure, with *error set; the caller then reports failure
// without syncing at all.
bool faultSync(const QString &path, QString *error) {
    if (g_faults && g_faults->failSync(path)) {
        setError(error, kInjected);
        return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------- containment

QString folderOf(const QString &directorio) {
    // Blank or whitespace-only input means no folder.
    if (directorio.trimmed().isEmpty())
        return QString();
    QString folder = directorio;
    // Trailing separators go, but never the last character: "/data//" gives "/data" and "/" stays
    // "/".
    while (folder.size() > 1 && (folder.endsWith(u'\\') || folder.endsWith(u'/')))
        folder.chop(1);
    // A lone backslash is not a folder, while a lone slash is the root.
    if (folder == QLatin1String("\\"))
        return QString();
    return folder;
}

// A single path component: not empty, not . or .., and free of both slash kinds and NUL.
bool isPlainFileName(const QString &name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

QString pathInFolder(const QString &directorio, const QString &name) {
    const QString folder = folderOf(directorio);
    if (folder.isEmpty() || !isPlainFileName(name))
        return QString();
    // The root already ends in a slash: ("/", "a") gives "/a", not "//a".
    return folder == QLatin1String("/") ? folder + name : folder + u'/' + name;
}

FolderForm folderForm(const QString &directorio) {
    const QString folder = folderOf(directorio);
    if (folder.isEmpty())
        return FolderForm::Blank;
    // A backslash anywhere, or a colon as the second character as in "C:/x", marks a Windows path.
    if (folder.contains(u'\\') || (folder.size() >= 2 && folder.at(1) == u':'))
        return FolderForm::WindowsForm;
    if (!folder.startsWith(u'/'))
        return FolderForm::Relative;
    return FolderForm::Absolute;
}

// Empty when the folder is usable; else the first problem found, in this order: form, existence,
// being a folder, write and search access.
QString folderProblem(const QString &directorio) {
    const QString folder = folderOf(directorio);
    switch (folderForm(directorio)) {
    case FolderForm::Blank: return QStringLiteral("the folder is blank");
    case FolderForm::WindowsForm: return QStringLiteral("the folder \"%1\" is in Windows form").arg(folder);
    case FolderForm::Relative: return QStringLiteral("the folder \"%1\" is not an absolute path").arg(folder);
    case FolderForm::Absolute: break;
    }
    const QFileInfo info(folder);
    if (!info.exists())
        return QStringLiteral("the folder \"%1\" does not exist").arg(folder);
    if (!info.isDir())
        return QStringLiteral("\"%1\" is not a folder").arg(folder);
    // Both write and search access are needed to create a file inside; access() checks the real,
    // not the effective, ids.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("the folder \"%1\" cannot be written: %2").arg(folder, systemError(errno));
    return QString();
}

// ------------------------------------------------------------------ wildcards

bool matchesWildcard(const QString &name, const QString &pattern) {
    if (wildcardExpression(pattern).match(name).hasMatch())
        return true;
    // A name without extension also matches "base." and "base.*".
    if (!name.contains(u'.')) {
        // E.g. "readme" fails "readme.*" as is, since the expression needs the dot, so the pattern
        // is retried as "readme".
        if (pattern.endsWith(QLatin1String(".*")))
            return wildcardExpression(pattern.chopped(2)).match(name).hasMatch();
        if (pattern.endsWith(u'.'))
            return wildcardExpression(pattern.chopped(1)).match(name).hasMatch();
    }
    return false;
}

// Empty for a blank folder, an empty pattern or one holding a separator, so a pattern never names
// anything outside the folder.
QStringList matchingFiles(const QString &directorio, const QString &pattern) {
    const QString folder = folderOf(directorio);
    if (folder.isEmpty() || pattern.isEmpty() || pattern.contains(u'/') || pattern.contains(u'\\'))
        return {};
    const QDir dir(folder);
    // Hidden files (a leading "."), folders and links are not listed.
    const QStringList names = dir.entryList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::NoSort);
    QStringList found;
    // isFile() looks at each matched name on disk again, dropping an entry removed or changed
    // since the listing.
    for (const QString &name : names)
        if (matchesWildcard(name, pattern) && QFileInfo(dir.filePath(name)).isFile())
            found.append(name);
    // Case-insensitive order with a case-sensitive tie-break, so the order is fixed: "A.txt" sorts
    // before "a.txt" because 'A' is below 'a'.
    std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.compare(b, Qt::CaseSensitive) < 0;
    });
    return found;
}

// The first in that order, or "" when nothing matches.
QString firstMatchingFile(const QString &directorio, const QString &pattern) {
    const QStringList found = matchingFiles(directorio, pattern);
    return found.isEmpty() ? QString() : found.first();
}

// ------------------------------------------------------------ durable writing

QString writeTemporary(const QString &folder, const QString &prefix, const QByteArray &bytes, bool sync, QString *error,
                       const QString &suffix) {
    QString temporary;
    QFile file;
    // Up to 16 random names; a failed open is retried only when the name already exists, and any
    // other failure ends the loop.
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
    // Each later step runs only while why stays empty: write and flush, tell the seam what was
    // written (that branch always falls through), then with sync the seam's sync check, fsync and
    // the syncedFile report.
    QString why;
    // A seam limit below the size writes only that many bytes: limit 10 for 25 bytes leaves 10
    // written and an injected error, and the file is removed below.
    qint64 allowed = g_faults ? g_faults->writeLimit(temporary) : -1;
    if (allowed >= 0 && allowed < bytes.size()) {
        file.write(bytes.constData(), allowed);
        why = kInjected;
    } else if (file.write(bytes) != bytes.size() || !file.flush()) {
        why = file.errorString();
    } else if (g_faults && (g_faults->wrote(temporary, bytes), false)) {
    } else if (sync && faultSync(temporary, &why)) {
    } else if (sync && ::fsync(file.handle()) != 0) {
        why = systemError(errno);
    } else if (sync && g_faults) {
        g_faults->syncedFile(temporary);
    }
    // Closed before the error check because closing may still report a failed write.
    file.close();
    if (why.isEmpty() && file.error() != QFileDevice::NoError)
        why = file.errorString();
    if (!why.isEmpty()) {
        // Any failure removes the half-written temporary, so only a complete file is ever returned
        // by name.
        QFile::remove(temporary);
        setError(error, why);
        return QString();
    }
    return temporary;
}

// Moves from to to only where to does not exist yet, so an existing file is never overwritten.
bool renameNoReplace(const QString &from, const QString &to, QString *error) {
    if (g_faults && g_faults->failRename(from, to)) {
        setError(error, kInjected);
        return false;
    }
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    int result = -1;
    // The seam can refuse the flag with EINVAL, so the hard-link branch below runs as on a file
    // system without it.
    if (g_faults && g_faults->refuseNoReplace())
        errno = EINVAL;
    else
        result = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // File systems without the flag: a hard link also refuses an existing name.
        result = ::link(source.constData(), target.constData());
        // The new name exists before the old one goes; the seam hears of the link in between, so a
        // replay sees both names at once.
        if (result == 0) {
            if (g_faults)
                g_faults->linked(from, to);
            ::unlink(source.constData());
            if (g_faults)
                g_faults->removed(from);
        }
        if (result == 0)
            return true;
        setError(error, systemError(errno));
        return false;
    }
    if (result == 0) {
        if (g_faults)
            g_faults->renamed(from, to);
        return true;
    }
    setError(error, systemError(errno));
    return false;
}

namespace {

// Opens the folder and runs sync (syncfs or fsync) on it.
bool syncThrough(const QString &folder, int (*sync)(int), QString *error) {
    // An injected failure skips the real open and sync.
    if (faultSync(folder, error))
        return false;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, systemError(errno));
        return false;
    }
    const bool ok = sync(fd) == 0;
    // errno is taken before close, which may overwrite it.
    const int err = errno;
    ::close(fd);
    if (!ok)
        setError(error, systemError(err));
    return ok;
}

} // namespace

// syncfs flushes the whole file system the folder lies on, the data of every file included; only
// after it succeeds is the seam told.
bool syncData(const QString &folder, QString *error) {
    if (!syncThrough(folder, ::syncfs, error))
        return false;
    if (g_faults)
        g_faults->syncedData(folder);
    return true;
}

// fsync on the folder makes its entries durable, such as a name just renamed into it.
bool syncFolder(const QString &folder, QString *error) {
    if (!syncThrough(folder, ::fsync, error))
        return false;
    if (g_faults)
        g_faults->syncedFolder(folder);
    return true;
}

// True for the same file by device and inode, or for two regular files of equal size with equal
// bytes; any stat or open failure gives false.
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
    // Compared 64 KiB at a time; an empty chunk before the end, as from a read error, counts as
    // different.
    while (!left.atEnd()) {
        const QByteArray chunk = left.read(64 * 1024);
        if (chunk.isEmpty() || right.read(chunk.size()) != chunk)
            return false;
    }
    // The right side must end too, in case it grew after the sizes were compared.
    return right.atEnd();
}

// A name already gone counts as removed, so removing twice succeeds.
bool removeFile(const QString &path, QString *error) {
    if (g_faults && g_faults->failRemove(path)) {
        setError(error, kInjected);
        return false;
    }
    if (::unlink(QFile::encodeName(path).constData()) == 0) {
        if (g_faults)
            g_faults->removed(path);
        return true;
    }
    if (errno == ENOENT)
        return true;
    setError(error, systemError(errno));
    return false;
}

// A failed flush cancels the write so QSaveFile drops its temporary and the target stays as it
// was; a failed commit only passes on its error.
bool commitSaveFile(QSaveFile &file, QString *error) {
    if (!file.flush()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// The temporary's prefix is the name cut to 200 characters between dots, so "/d/a.txt" writes a
// synced "/d/.a.txt." plus six random characters beside it.
bool writeFileDurably(const QString &path, const QByteArray &bytes, QString *error) {
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    const QString temporary = writeTemporary(folder, u'.' + target.fileName().left(200) + u'.', bytes, true, error);
    if (temporary.isEmpty())
        return false;
    // The rename refuses an existing path; then the temporary is removed and the file already
    // there stays.
    if (!renameNoReplace(temporary, path, error)) {
        removeFile(temporary);
        return false;
    }
    // Without the folder sync the new name itself could be lost on a power cut.
    return syncFolder(folder, error);
}

// ------------------------------------------------------------- planted links

namespace {

// Others may add or replace entries: writable by others, or by a group that
// is not the user's own.
bool othersCanWrite(const struct stat &folder) {
    // Group write counts only where the folder's group is not the user's effective group: mode
    // 0775 counts when that group is someone else's.
    return (folder.st_mode & S_IWOTH) != 0 || ((folder.st_mode & S_IWGRP) != 0 && folder.st_gid != ::getegid());
}

// The folder an open file descriptor's file lies in, or "" when the system
// does not say.
QString folderOfDescriptor(int fd) {
    // One byte is kept free, so a link target of 4095 bytes or more is cut to 4095.
    char buffer[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return QString();
    const QString path = QFile::decodeName(QByteArray(buffer, int(n)));
    const qsizetype slash = path.lastIndexOf(u'/');
    // The last slash splits off the file's name; "/x" has its slash at 0 and gives "/", as does a
    // path with no slash.
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// Logs the refusal as a warning, sets *error and returns the same text so callers can keep it.
QString refuse(QString *error, const QString &why) {
    log::warning(zpFiles(), QStringLiteral("Write refused: ") + why);
    setError(error, why);
    return why;
}

} // namespace

// -------------------------------------------------------------- private files

namespace {

// 1 MiB, the chunk size for copies and comparisons, allocated once per call.
constexpr qint64 CopyChunk = qint64(1) << 20;

// Reads size bytes at offset through fd, retrying short reads.
bool readAt(int fd, char *data, qint64 size, qint64 offset, QString *error) {
    // pread leaves the file offset alone, so these reads never move where write() continues.
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, std::size_t(size), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes read before size is reached means the file is shorter than expected.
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

// Size from fstat of the open descriptor, so a change to the file's name does not change what is
// measured.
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

// Empty when the path, and each link on the way, may be followed; else why one link may not: it
// belongs to another user, or lies in a folder others can write or that cannot be checked.
QString plantedLinkProblem(const QString &path) {
    // Every link on the way, as QSaveFile follows them.
    QString current = path;
    // Stops at the first name that is not a link or that lstat cannot read, after at most 40 hops.
    for (int hop = 0; hop < 40 && !current.isEmpty(); ++hop) {
        struct stat link {};
        if (::lstat(QFile::encodeName(current).constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return QString();
        if (link.st_uid != ::geteuid())
            return QStringLiteral("\"%1\" is a symbolic link of another user").arg(current);
        const QString folder = QFileInfo(current).absolutePath();
        struct stat dir {};
        if (::stat(QFile::encodeName(folder).constData(), &dir) != 0)
            return QStringLiteral("the folder of the symbolic link \"%1\" cannot be checked: %2")
                .arg(current, systemError(errno));
        if (othersCanWrite(dir))
            return QStringLiteral("\"%1\" is a symbolic link in a folder others can write").arg(current);
        // symLinkTarget gives an absolute path resolved against the link's folder, and "" when the
        // name is no longer a link, which ends the loop.
        current = QFileInfo(current).symLinkTarget();
    }
    return QString();
}

// Checks the target before opening and again once open, since QSaveFile picks the folder it writes
// in at open.
bool openSaveFile(QSaveFile &file, QString *error) {
    const QString target = file.fileName();
    QString why = plantedLinkProblem(target);
    if (!why.isEmpty()) {
        refuse(error, why);
        return false;
    }
    // Where QSaveFile will write: beside the file a link of the user leads to
    // (it follows links as far as they go), else beside the target.
    QFileInfo final(target);
    // Up to 128 hops; a chain still a link after that falls back to the target's own folder.
    for (int depth = 0; depth < 128 && final.isSymLink(); ++depth)
        final.setFile(final.symLinkTarget());
    const QString expected = QFileInfo(final.isSymLink() ? target : final.filePath()).absolutePath();
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, file.errorString());
        return false;
    }
    // QSaveFile chose where to write on opening: a link planted meanwhile
    // shows now, or as a file being written in another folder.
    why = plantedLinkProblem(target);
    if (why.isEmpty()) {
        // Compared only when both are known: /proc gives the real folder of the open temporary,
        // canonicalFilePath the expected one with its links resolved.
        const QString writtenIn = folderOfDescriptor(file.handle());
        const QString folder = QFileInfo(expected).canonicalFilePath();
        if (!writtenIn.isEmpty() && !folder.isEmpty() && writtenIn != folder)
            why = QStringLiteral("\"%1\" would be written in another folder (%2)").arg(target, writtenIn);
    }
    if (!why.isEmpty()) {
        // cancelWriting drops the temporary, so nothing is left in the other folder.
        file.cancelWriting();
        refuse(error, why);
        return false;
    }
    return true;
}

// Closing removes an unrenamed temporary, so a PrivateFile dropped without replace leaves nothing
// behind.
PrivateFile::~PrivateFile() { close(); }

bool PrivateFile::openNew(const QString &path, QString *error, int *err) {
    // O_EXCL with O_NOFOLLOW fails on any existing name, a link included, so the file opened is
    // always new; 0600 keeps it from others.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (err)
            *err = errno;
        setError(error, systemError(errno));
        return false;
    }
    // Private whatever the umask left.
    ::fchmod(fd, 0600);
    // m_written counts bytes since this open; the seam's write limit is measured against it.
    m_fd = fd;
    m_path = path;
    m_written = 0;
    return true;
}

// A named file that stays on close, unlike createBeside's temporary.
bool PrivateFile::create(const QString &path, QString *error) {
    close();
    m_temporary = false;
    return openNew(path, error);
}

bool PrivateFile::createBeside(const QString &target, QString *error) {
    close();
    const QFileInfo info(target);
    // E.g. "/d/report.pdf" gives "/d/.report.pdf." plus six random characters and ".tmp"; a longer
    // name is cut to 200 characters.
    const QString base = info.absolutePath() + QStringLiteral("/.") + info.fileName().left(200) + u'.';
    for (int attempt = 0; attempt < 16; ++attempt) {
        QString why;
        int err = 0;
        if (openNew(base + randomSuffix() + QStringLiteral(".tmp"), &why, &err)) {
            m_temporary = true;
            return true;
        }
        // Only a name collision is retried, up to 16 times, before giving up with EEXIST.
        if (err != EEXIST) {
            setError(error, why);
            return false;
        }
    }
    setError(error, systemError(EEXIST));
    return false;
}

bool PrivateFile::openForReading(const QString &path, QString *error) {
    close();
    m_temporary = false;
    if (g_faults && g_faults->failRead(path)) {
        setError(error, kInjected);
        return false;
    }
    // O_NOFOLLOW refuses a link standing at the last name.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        setError(error, systemError(errno));
        return false;
    }
    struct stat st {};
    // Kept open only when it is a regular file owned by the effective user.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        setError(error, QStringLiteral("\"%1\" is not a regular file of ours").arg(path));
        return false;
    }
    m_fd = fd;
    m_path = path;
    m_written = 0;
    return true;
}

// Writes all size bytes, retrying short writes and EINTR.
bool PrivateFile::write(const char *data, qint64 size, QString *error) {
    if (m_fd < 0) {
        setError(error, QStringLiteral("the file is not open"));
        return false;
    }
    qint64 allowed = size;
    // The seam limit counts from the first byte since open: limit 100, with 80 written and 50
    // asked, gives 20 written and an injected error.
    if (const qint64 limit = g_faults ? g_faults->writeLimit(m_path) : -1; limit >= 0)
        allowed = std::clamp<qint64>(limit - m_written, 0, size);
    qint64 left = allowed;
    while (left > 0) {
        const ssize_t done = ::write(m_fd, data, std::size_t(left));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            setError(error, done < 0 ? systemError(errno) : QStringLiteral("nothing written"));
            return false;
        }
        data += done;
        left -= done;
        m_written += done;
    }
    if (allowed < size) {
        setError(error, kInjected);
        return false;
    }
    return true;
}

// Appends source's bytes, as many as fstat gives at the start, in 1 MiB chunks read with pread so
// source's own offset stays where it was.
bool PrivateFile::writeFrom(const PrivateFile &source, QString *error) {
    qint64 total = 0;
    if (source.m_fd < 0) {
        setError(error, QStringLiteral("the file is not open"));
        return false;
    }
    if (!sizeOf(source.m_fd, total, error))
        return false;
    const std::unique_ptr<char[]> buffer(new char[std::size_t(CopyChunk)]);
    for (qint64 offset = 0; offset < total;) {
        const qint64 chunk = std::min(CopyChunk, total - offset);
        if (!readAt(source.m_fd, buffer.get(), chunk, offset, error) || !write(buffer.get(), chunk, error))
            return false;
        offset += chunk;
    }
    return true;
}

// Sizes must match first, then the bytes chunk by chunk: 2.5 MiB compares as 1, 1 and 0.5 MiB.
bool PrivateFile::holdsSameBytes(const PrivateFile &source, QString *error) const {
    qint64 mine = 0, theirs = 0;
    if (m_fd < 0 || source.m_fd < 0) {
        setError(error, QStringLiteral("the file is not open"));
        return false;
    }
    if (!sizeOf(m_fd, mine, error) || !sizeOf(source.m_fd, theirs, error))
        return false;
    if (mine != theirs) {
        setError(error, QStringLiteral("%1 bytes where %2 were written").arg(mine).arg(theirs));
        return false;
    }
    const std::unique_ptr<char[]> a(new char[std::size_t(CopyChunk)]), b(new char[std::size_t(CopyChunk)]);
    for (qint64 offset = 0; offset < mine;) {
        const qint64 chunk = std::min(CopyChunk, mine - offset);
        if (!readAt(m_fd, a.get(), chunk, offset, error) || !readAt(source.m_fd, b.get(), chunk, offset, error))
            return false;
        if (std::memcmp(a.get(), b.get(), std::size_t(chunk)) != 0) {
            setError(error, QStringLiteral("the bytes read back differ from those written"));
            return false;
        }
        offset += chunk;
    }
    return true;
}

// A file that shrinks after fstat makes readAt fail, which leaves bytes empty.
bool PrivateFile::readAll(QByteArray &bytes, QString *error) const {
    bytes.clear();
    qint64 size = 0;
    if (m_fd < 0) {
        setError(error, QStringLiteral("the file is not open"));
        return false;
    }
    if (!sizeOf(m_fd, size, error))
        return false;
    bytes.resize(qsizetype(size));
    if (!readAt(m_fd, bytes.data(), size, 0, error)) {
        bytes.clear();
        return false;
    }
    return true;
}

// Masked to 07777, so set-user-ID, set-group-ID and sticky can be given here.
bool PrivateFile::setMode(unsigned mode, QString *error) {
    if (m_fd < 0 || ::fchmod(m_fd, mode_t(mode & 07777)) != 0) {
        setError(error, m_fd < 0 ? QStringLiteral("the file is not open") : systemError(errno));
        return false;
    }
    return true;
}

bool PrivateFile::sync(QString *error) {
    if (m_fd < 0) {
        setError(error, QStringLiteral("the file is not open"));
        return false;
    }
    if (faultSync(m_path, error))
        return false;
    if (::fsync(m_fd) != 0) {
        setError(error, systemError(errno));
        return false;
    }
    return true;
}

// lstat, so a link at name never counts: true only when name is this descriptor's regular file, by
// device and inode.
bool PrivateFile::nameHoldsThisFile(const QString &name) const {
    struct stat named {
    }, held{};
    return m_fd >= 0 && ::lstat(QFile::encodeName(name).constData(), &named) == 0 && ::fstat(m_fd, &held) == 0 &&
           S_ISREG(named.st_mode) && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

void PrivateFile::removeTemporary() {
    if (!m_temporary)
        return;
    // Cleared first, so a second close never tries again.
    m_temporary = false;
    // Whatever else now stands at the name is not ours to remove.
    if (nameHoldsThisFile(m_path))
        removeFile(m_path);
}

// In order: sync the temporary, check its name still holds it, rename over target, check target
// holds it, close, sync the folder; any failure closes, which removes the temporary while its name
// still holds it.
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
    QString why;
    if (!sync(&why))
        return fail(why);
    if (g_faults)
        g_faults->beforeReplace(m_path, target);
    if (!nameHoldsThisFile(m_path))
        return fail(QStringLiteral("the temporary file \"%1\" was replaced by another").arg(m_path));
    if (g_faults && g_faults->failRename(m_path, target))
        return fail(kInjected);
    // rename replaces an existing target in one step, so a reader sees the earlier file or the new
    // one, never a mix.
    if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(target).constData()) != 0)
        return fail(systemError(errno));
    // The temporary's name is gone; clearing the flag keeps close from removing what now stands at
    // target.
    m_temporary = false;
    if (!nameHoldsThisFile(target)) {
        // Swapped between the check and the rename: what is at target now is not what was written.
        m_path = target;
        return fail(QStringLiteral("\"%1\" does not hold the file written").arg(target));
    }
    m_path = target;
    // Closed before the folder sync; the file's own bytes were synced above.
    close();
    return syncFolder(QFileInfo(target).absolutePath(), error);
}

// removeTemporary runs first because nameHoldsThisFile needs the open descriptor.
void PrivateFile::close() {
    removeTemporary();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

QString makePrivateFolder(const QString &parent, const QString &prefix, QString *error) {
    // mkdtemp replaces the six X's and creates the folder with mode 0700.
    QByteArray pattern = QFile::encodeName(parent + u'/' + prefix) + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        setError(error, systemError(errno));
        return QString();
    }
    return QFile::decodeName(pattern);
}

// Removes a folder of ours with the names in it; a folder already gone counts as removed.
bool removePrivateFolder(const QString &folder, QString *error) {
    const QByteArray native = QFile::encodeName(folder);
    // O_NOFOLLOW refuses a link standing in place of the folder.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        setError(error, systemError(errno));
        return false;
    }
    struct stat st {};
    // Nothing is removed unless the folder belongs to the effective user.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        setError(error, QStringLiteral("\"%1\" is not a folder of ours").arg(folder));
        return false;
    }
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        setError(error, systemError(errno));
        ::close(fd);
        return false;
    }
    // unlinkat removes a link itself, never what it points to.
    while (const dirent *entry = ::readdir(dir)) {
        // unlinkat without AT_REMOVEDIR does not remove a subfolder, and rmdir below then fails
        // with its error.
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
    if (::rmdir(native.constData()) != 0 && errno != ENOENT) {
        setError(error, systemError(errno));
        return false;
    }
    return true;
}

// -------------------------------------------------------------------- reading

ReadResult readFile(const QString &path, qint64 limit, QByteArray &bytes, QString *error) {
    // Read gives at most limit bytes; TooLarge and Failed leave bytes empty.
    bytes.clear();
    if (g_faults && g_faults->failRead(path)) {
        setError(error, kInjected);
        return ReadResult::Failed;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return ReadResult::Failed;
    }
    // The size first; the read itself stops one byte past the limit, in case
    // the file grows meanwhile.
    if (file.size() > limit)
        return ReadResult::TooLarge;
    // E.g. limit 10: a file that grew to 12 bytes after the size check gives 11 bytes read, then
    // TooLarge.
    bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) {
        setError(error, file.errorString());
        bytes.clear();
        return ReadResult::Failed;
    }
    if (bytes.size() > limit) {
        bytes.clear();
        return ReadResult::TooLarge;
    }
    return ReadResult::Read;
}

// ---------------------------------------------------------------------- locks

LockFile::~LockFile() { release(); }

// Takes other's descriptor and leaves other at -1, so only one object ever closes it.
LockFile::LockFile(LockFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(other.m_path), m_error(other.m_error) {}

// Releases this object's own lock first.
LockFile &LockFile::operator=(LockFile &&other) noexcept {
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = other.m_path;
    }
    return *this;
}

// Drops any lock held, opens path without following a link and takes an exclusive flock without
// waiting: Missing when path is absent and create is false, Busy when another holder has the lock.
LockFile::Result LockFile::tryLock(const QString &path, bool create) {
    release();
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    if (g_faults && g_faults->failLockOpen(path)) {
        m_error = QStringLiteral("Permission denied (injected)");
        return Result::Failed;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    // Checked before the open, so the seam hears only of a lock file this call created.
    const bool existed = ::lstat(name.constData(), &before) == 0;
    const int fd = ::open(name.constData(), flags, 0600);
    if (fd >= 0 && !existed && g_faults)
        g_faults->wrote(path, QByteArray());
    if (fd < 0) {
        const int err = errno;
        m_error = systemError(err);
        return err == ENOENT ? Result::Missing : Result::Failed;
    }
    // The descriptor is closed on failure, so nothing stays open without the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? Result::Busy : Result::Failed;
    }
    m_fd = fd;
    m_path = path;
    return Result::Locked;
}

// True while the name still leads to the locked file; false once it was removed or replaced.
bool LockFile::holdsPath() const {
    struct stat held {};
    struct stat named {};
    if (m_fd < 0 || ::fstat(m_fd, &held) != 0 || ::lstat(QFile::encodeName(m_path).constData(), &named) != 0)
        return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// With removeFile the name is unlinked while the lock is still held, then closing the descriptor
// frees the lock.
void LockFile::release(bool removeFile) {
    if (m_fd < 0)
        return;
    if (removeFile)
        ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

// ------------------------------------------------------------------ the seam

bool FaultPlan::matches(const QString &path) const { return pathContains.isEmpty() || path.contains(pathContains); }

// Each FaultPlan check below counts a hit only when it injects, that is, when its flag is set and
// the path matches.
qint64 FaultPlan::writeLimit(const QString &path) {
    if (failAfterBytes < 0 || !matches(path))
        return -1;
    ++hits;
    return failAfterBytes;
}

bool FaultPlan::failSync(const QString &path) {
    if (!syncFails || !matches(path))
        return false;
    ++hits;
    return true;
}

bool FaultPlan::failRename(const QString &from, const QString &to) {
    if (!renameFails || !(matches(from) || matches(to)))
        return false;
    ++hits;
    return true;
}

bool FaultPlan::failRemove(const QString &path) {
    if (!removeFails || !matches(path))
        return false;
    ++hits;
    return true;
}

bool FaultPlan::failLockOpen(const QString &path) {
    if (!lockOpenFails || !matches(path))
        return false;
    ++hits;
    return true;
}

bool FaultPlan::failRead(const QString &path) {
    if (!readFails || !matches(path))
        return false;
    ++hits;
    return true;
}

// The one installed before is kept and put back on destruction.
ScopedFaults::ScopedFaults(Faults &faults) : m_previous(std::exchange(g_faults, &faults)) {}

ScopedFaults::~ScopedFaults() { g_faults = m_previous; }

} // namespace zp::fs
