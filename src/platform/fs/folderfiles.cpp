/*
 * Works on files inside an open Folder by name, each call made relative to the folder's descriptor
 * rather than a built path: creating a new file holding given bytes, renaming without replacing,
 * removing, asking whether a name exists, its link count or whether two names hold the same
 * content, syncing data, listing names, and escaping a raw name for display. Rename, removal and
 * sync first ask the fault seam whether to fail, and successful changes are reported back to it
 * when one is installed. Changing calls refuse a folder that is not open with an error, while the
 * query calls just answer false or zero.
 */
#include "platform/fs/folderfiles.h"

#include "platform/fs/faults.h"
#include "platform/fs/internal.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zp::fs {

using detail::injected;
using detail::setError;
using detail::systemError;

namespace {

QByteArray native(const QString &name) { return QFile::encodeName(name); }

// Returns true, after setting the error, when the folder is closed, so each caller can return at
// once.
bool notOpen(const Folder &folder, QString *error) {
    if (folder.isOpen())
        return false;
    setError(error, QStringLiteral("the folder is not open"));
    return true;
}

} // namespace

// Returns the name the new file was created under, or an empty string on failure; if the bytes are
// not all written or the close fails, the new file is unlinked so no partial file is left behind.
QString createIn(const Folder &folder, const QString &prefix, const QString &suffix, const QByteArray &bytes,
                 QString *error) {
    if (notOpen(folder, error))
        return QString();
    QString name;
    const int fd = detail::createExclusive(folder, prefix, suffix, true, O_WRONLY, 0666, name, error);
    if (fd < 0)
        return QString();
    const QString path = folder.filePath(name);
    QString why;
    const bool written = detail::writeLimited(fd, path, bytes.constData(), bytes.size(), 0, &why) == bytes.size();
    // A close failure is recorded only when the write itself succeeded, so the first failure's
    // message is the one kept.
    if (::close(fd) != 0 && written)
        why = systemError(errno);
    if (!why.isEmpty()) {
        ::unlinkat(folder.descriptor(), native(name).constData(), 0);
        setError(error, why);
        return QString();
    }
    if (Faults *f = detail::faults())
        f->wrote(path, bytes);
    return name;
}

// Never replaces an existing file at the target name; that case fails with the system error rather
// than overwriting.
bool renameIn(const Folder &folder, const QString &from, const QString &to, QString *error) {
    if (notOpen(folder, error))
        return false;
    const QString fromPath = folder.filePath(from), toPath = folder.filePath(to);
    Faults *f = detail::faults();
    if (f && f->failRename(fromPath, toPath)) {
        setError(error, injected());
        return false;
    }
    const int dir = folder.descriptor();
    const QByteArray source = native(from), target = native(to);
    int result = -1;
    // The fault seam can pretend the no-replace flag is unsupported, so tests reach the hard-link
    // fallback below on any file system.
    if (f && f->refuseNoReplace())
        errno = EINVAL;
    else
        result = ::renameat2(dir, source.constData(), dir, target.constData(), RENAME_NOREPLACE);
    if (result == 0) {
        if (f)
            f->renamed(fromPath, toPath);
        return true;
    }
    // Only EINVAL and ENOSYS mean the flag is unsupported; any other error, such as EEXIST for a
    // taken name, is final.
    if (errno != EINVAL && errno != ENOSYS) {
        setError(error, systemError(errno));
        return false;
    }
    // File systems without the flag: a hard link also refuses an existing name.
    if (::linkat(dir, source.constData(), dir, target.constData(), 0) != 0) {
        setError(error, systemError(errno));
        return false;
    }
    if (f)
        f->linked(fromPath, toPath);
    // A failed unlink of the old name is ignored: the file already sits under the new name, so the
    // rename still counts as done, with both names linked.
    if (::unlinkat(dir, source.constData(), 0) == 0 && f)
        f->removed(fromPath);
    return true;
}

bool removeIn(const Folder &folder, const QString &name, QString *error) {
    if (notOpen(folder, error))
        return false;
    const QString path = folder.filePath(name);
    if (detail::faults() && detail::faults()->failRemove(path)) {
        setError(error, injected());
        return false;
    }
    if (::unlinkat(folder.descriptor(), native(name).constData(), 0) == 0) {
        if (Faults *f = detail::faults())
            f->removed(path);
        return true;
    }
    // A name already gone counts as removed, so removing twice succeeds.
    if (errno == ENOENT)
        return true;
    setError(error, systemError(errno));
    return false;
}

bool existsIn(const Folder &folder, const QString &name) {
    struct stat st {};
    // The entry itself is examined without following a link, so a symbolic link counts as existing
    // even when its target is missing.
    return folder.isOpen() && ::fstatat(folder.descriptor(), native(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

unsigned linkCountIn(const Folder &folder, const QString &name) {
    struct stat st {};
    if (!folder.isOpen() || ::fstatat(folder.descriptor(), native(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
        return 0;
    // Zero means missing, not a regular file, or a closed folder; above one means another name
    // shares the file.
    return unsigned(st.st_nlink);
}

bool sameFileIn(const Folder &folder, const QString &a, const QString &b) {
    if (!folder.isOpen())
        return false;
    const int dir = folder.descriptor();
    struct stat first {
    }, second{};
    if (::fstatat(dir, native(a).constData(), &first, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstatat(dir, native(b).constData(), &second, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(first.st_mode) ||
        !S_ISREG(second.st_mode))
        return false;
    if (first.st_dev == second.st_dev && first.st_ino == second.st_ino)
        return true;
    // Regular files that are distinct but differ in size cannot match, so nothing is read.
    if (first.st_size != second.st_size)
        return false;
    const int left = ::openat(dir, native(a).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int right = ::openat(dir, native(b).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    bool same = left >= 0 && right >= 0;
    // Both files are compared in 64 KiB chunks: each chunk read from the first is matched by
    // reading exactly as many bytes from the second. For two 100000-byte files that is 65536 then
    // 34464 bytes, then both reads return zero and the answer is true.
    QByteArray one(64 * 1024, Qt::Uninitialized), two(64 * 1024, Qt::Uninitialized);
    while (same) {
        const ssize_t n = ::read(left, one.data(), std::size_t(one.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // When the first file ends, the second must end as well; a read error on the first
            // gives false.
            same = n == 0 && ::read(right, two.data(), 1) == 0;
            break;
        }
        ssize_t got = 0;
        while (got < n) {
            const ssize_t m = ::read(right, two.data() + got, std::size_t(n - got));
            if (m < 0 && errno == EINTR)
                continue;
            if (m <= 0)
                break;
            got += m;
        }
        same = got == n && std::memcmp(one.constData(), two.constData(), std::size_t(n)) == 0;
    }
    if (left >= 0)
        ::close(left);
    if (right >= 0)
        ::close(right);
    return same;
}

bool syncDataIn(const Folder &folder, const QStringList &names, QString *error) {
    if (notOpen(folder, error))
        return false;
    // Without a readable folder each named file is opened and synced on its own; otherwise syncfs
    // flushes the whole file system holding the folder and the names are not used.
    if (!folder.readable()) {
        for (const QString &name : names) {
            const QString path = folder.filePath(name);
            const int fd =
                ::openat(folder.descriptor(), native(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                setError(error, systemError(errno));
                return false;
            }
            // The descriptor is closed whether or not the sync succeeded.
            const bool synced = detail::syncDescriptor(fd, path, QString(), error);
            ::close(fd);
            if (!synced)
                return false;
            if (Faults *f = detail::faults())
                f->syncedFile(path);
        }
        return true;
    }
    if (detail::faultSync(folder.path(), error))
        return false;
    if (::syncfs(folder.descriptor()) != 0) {
        setError(error, systemError(errno));
        return false;
    }
    if (Faults *f = detail::faults())
        f->syncedData(folder.path());
    return true;
}

bool namesIn(const Folder &folder, QStringList &names, QString *error, QList<QByteArray> *undecodable) {
    // Both lists are cleared first, so a failed listing leaves them empty.
    names.clear();
    if (undecodable)
        undecodable->clear();
    QList<QByteArray> entries;
    if (notOpen(folder, error) || !detail::listNames(folder.descriptor(), entries, error))
        return false;
    for (const QByteArray &entry : std::as_const(entries)) {
        // A name whose text does not give its bytes back would be another
        // file's name once encoded again.
        const QString name = detail::nameText(entry);
        if (QFile::encodeName(name) == entry)
            names.append(name);
        else if (undecodable)
            undecodable->append(entry);
    }
    return true;
}

namespace {

// A character that moves, hides or reorders what follows it where the line is
// read (a terminal, the window): C1 controls, the line and paragraph
// separators and the bidirectional controls.
bool hiddenControl(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Uppercase hex, zero-padded to at least the width: 0x1B with width 2 gives "1B", 0x202E stays
// "202E".
QString hexOf(uint value, int width) { return QString::number(value, 16).toUpper().rightJustified(width, u'0'); }

} // namespace

QString escapedName(const QByteArray &name) {
    QString shown;
    shown.reserve(name.size());
    for (qsizetype i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name.at(i));
        if (byte == '\\') {
            shown += QLatin1String("\\\\");
            ++i;
            continue;
        }
        // A control byte is shown by its value, as is a byte that is not
        // UTF-8.
        QString text;
        // Bytes below 0x20 and 0x7F are never decoded, so they take the hex path with length zero.
        const qsizetype length = byte >= 0x20 && byte != 0x7F ? detail::utf8CharacterAt(name, i, &text) : 0;
        if (length > 0) {
            const char32_t c = text.toUcs4().value(0);
            if (hiddenControl(c))
                shown += QStringLiteral("\\u{") + hexOf(uint(c), 2) + u'}';
            else
                shown += text;
            i += length;
            continue;
        }
        shown += QStringLiteral("\\x") + hexOf(byte, 2);
        ++i;
    }
    return shown;
}

// The text is first encoded with the local file name encoding, then escaped as bytes.
QString escapedName(const QString &name) { return escapedName(QFile::encodeName(name)); }

} // namespace zp::fs
