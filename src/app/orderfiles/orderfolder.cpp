/*
 * Finds, checks and writes order files directly inside one folder. The path helpers give a path
 * only for a plain name in a non-blank folder, and matchesWildcard with firstMatchingFile picks
 * the waiting file that comes first. Every write goes through writeTemporary, which writes a
 * hidden temporary next to the target, then through renameNoReplace, which moves it into place
 * without replacing an existing name. writeFileDurably syncs one file's data and its folder, while
 * FileBatch collects temporaries with add and places them all in commit with shared syncs.
 */
#include "app/orderfiles/orderfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdio.h>
#include <fcntl.h>
#include <unistd.h>

namespace zp::orderfiles {

namespace {

QString systemError(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

QString randomSuffix() {
    // The alphabet holds 62 characters; sizeof also counts the closing NUL, hence the minus one,
    // so bounded picks 0..61.
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString s;
    for (int i = 0; i < 6; ++i)
        s += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]);
    return s;
}

// Each "*" becomes ".*", each "?" becomes "." and anything else is escaped, all anchored:
// "NOTA*.TXT" becomes "NOTA.*\.TXT" and must match the whole name, in any case.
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
    return QRegularExpression(QRegularExpression::anchoredPattern(re),
                              QRegularExpression::CaseInsensitiveOption
                                  | QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

QString folderOf(const QString &directorio) {
    if (directorio.trimmed().isEmpty())
        return QString();
    QString folder = directorio;
    // Stops at one character, so "/" stays the root and "//" becomes "/"; "/srv/enc//" becomes
    // "/srv/enc".
    while (folder.size() > 1 && (folder.endsWith(u'\\') || folder.endsWith(u'/')))
        folder.chop(1);
    // A lone "\" survives the loop above and stands for no usable folder.
    if (folder == QLatin1String("\\"))
        return QString();
    return folder;
}

bool isPlainFileName(const QString &name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

QString pathInFolder(const QString &directorio, const QString &name) {
    const QString folder = folderOf(directorio);
    if (folder.isEmpty() || !isPlainFileName(name))
        return QString();
    // The root already ends in "/", so "/" plus "x" gives "/x", not "//x".
    return folder == QLatin1String("/") ? folder + name : folder + u'/' + name;
}

bool matchesWildcard(const QString &name, const QString &pattern) {
    if (wildcardExpression(pattern).match(name).hasMatch())
        return true;
    // A name without extension also matches "base." and "base.*".
    if (!name.contains(u'.')) {
        // "*.*" is retried as "*", which matches any name, and "NOTA." as "NOTA"; only names
        // without a "." reach this.
        if (pattern.endsWith(QLatin1String(".*")))
            return wildcardExpression(pattern.chopped(2)).match(name).hasMatch();
        if (pattern.endsWith(u'.'))
            return wildcardExpression(pattern.chopped(1)).match(name).hasMatch();
    }
    return false;
}

QString firstMatchingFile(const QString &directorio, const QString &pattern) {
    const QString folder = folderOf(directorio);
    if (folder.isEmpty() || pattern.isEmpty() || pattern.contains(u'/') || pattern.contains(u'\\'))
        return QString();
    const QDir dir(folder);
    // Hidden files (a leading "."), folders and links are not listed.
    const QStringList names = dir.entryList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::NoSort);
    QString first;
    for (const QString &name : names) {
        if (!matchesWildcard(name, pattern))
            continue;
        // Keeps the smallest name ignoring case, with ties broken by a case-sensitive compare, so
        // the result does not depend on the unsorted listing order.
        if (!first.isEmpty()) {
            const int order = name.compare(first, Qt::CaseInsensitive);
            if (order > 0 || (order == 0 && name.compare(first, Qt::CaseSensitive) > 0))
                continue;
        }
        // Stats again only a name that would win, since the entry may have changed since the
        // listing.
        if (!QFileInfo(dir.filePath(name)).isFile())
            continue;
        first = name;
    }
    return first;
}

bool syncFolder(const QString &folder, QString *error) {
    // O_DIRECTORY makes the open fail for anything that is not a folder.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = systemError(errno);
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    // errno is saved before close, which may overwrite it.
    const int err = errno;
    ::close(fd);
    if (!ok && error)
        *error = systemError(err);
    return ok;
}

namespace {

// Writes bytes into a new hidden file next to path (".name.XXXXXX.tmp", a name
// no order-file pattern lists); syncs it when asked. Returns the temporary
// file's path, or "" (nothing left behind) on failure.
QString writeTemporary(const QString &path, const QByteArray &bytes, bool sync, QString *error) {
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    QString temporary;
    QFile file;
    // Tries at most 16 random names; the loop ends as soon as one opens.
    for (int attempt = 0; attempt < 16 && !file.isOpen(); ++attempt) {
        temporary = folder + QLatin1String("/.") + target.fileName().left(200) + u'.' + randomSuffix()
                    + QLatin1String(".tmp");
        file.setFileName(temporary);
        // Gives up at once when the open failed for a reason other than the name already existing;
        // a taken name only leads to another try.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !QFile::exists(temporary))
            break;
    }
    if (!file.isOpen()) {
        if (error)
            *error = file.errorString();
        return QString();
    }
    QString why;
    // Every byte must be written and flushed into the descriptor before fsync, which only sees
    // what the kernel holds.
    if (file.write(bytes) != bytes.size() || !file.flush())
        why = file.errorString();
    else if (sync && ::fsync(file.handle()) != 0)
        why = systemError(errno);
    // Closing can itself fail, so the device error is read again afterwards.
    file.close();
    if (why.isEmpty() && file.error() != QFileDevice::NoError)
        why = file.errorString();
    if (!why.isEmpty()) {
        // A partly written temporary is removed, so a failure leaves nothing behind.
        QFile::remove(temporary);
        if (error)
            *error = why;
        return QString();
    }
    return temporary;
}

// Moves from to to, unless something of that name is already there: an order
// file still waiting for its reader is never replaced.
bool renameNoReplace(const QString &from, const QString &to, QString *error) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // RENAME_NOREPLACE fails with EEXIST when the target exists, rather than replacing it.
    int result = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // File systems without the flag: a hard link also refuses an existing name.
        result = ::link(source.constData(), target.constData());
        // Once linked, the target holds the data; unlinking drops only the temporary name.
        if (result == 0)
            ::unlink(source.constData());
    }
    if (result == 0)
        return true;
    if (error)
        *error = systemError(errno);
    // On every failure the temporary is removed, so the caller has nothing to clean up.
    QFile::remove(from);
    return false;
}

} // namespace

bool writeFileDurably(const QString &path, const QByteArray &bytes, QString *error) {
    const QString temporary = writeTemporary(path, bytes, true, error);
    if (temporary.isEmpty() || !renameNoReplace(temporary, path, error))
        return false;
    return syncFolder(QFileInfo(path).absolutePath(), error);
}

FileBatch::~FileBatch() {
    for (const Entry &entry : std::as_const(m_entries))
        if (!entry.placed)
            QFile::remove(entry.temporary);
}

// Not synced here: commit syncs the data of all files at once with syncfs. The index returned is
// the entry's position, the same index commit's result uses.
int FileBatch::add(const QString &path, const QByteArray &bytes, QString *error) {
    const QString temporary = writeTemporary(path, bytes, false, error);
    if (temporary.isEmpty())
        return -1;
    m_entries.append({path, temporary, false});
    return int(m_entries.size() - 1);
}

QList<bool> FileBatch::commit() {
    // Every index starts false, which is what an entry skipped below reports.
    QList<bool> placed(m_entries.size(), false);
    // The data of every file first: one sync of each file system involved.
    QStringList folders;
    for (const Entry &entry : std::as_const(m_entries)) {
        const QString folder = QFileInfo(entry.path).absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    QStringList synced;
    for (const QString &folder : std::as_const(folders)) {
        // syncfs flushes the whole file system that holds the folder. A folder that cannot be
        // opened or synced leaves its entries unrenamed, and false.
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::syncfs(fd) == 0)
            synced.append(folder);
        ::close(fd);
    }
    // Then into place, in the order written, and the folders' renames.
    QStringList renamedIn;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        Entry &entry = m_entries[i];
        const QString folder = QFileInfo(entry.path).absolutePath();
        if (!synced.contains(folder))
            continue;
        // For a second entry with the same path the name is now taken, so it fails and
        // renameNoReplace removes its temporary.
        entry.placed = renameNoReplace(entry.temporary, entry.path, nullptr);
        if (entry.placed && !renamedIn.contains(folder))
            renamedIn.append(folder);
    }
    QStringList durable;
    for (const QString &folder : std::as_const(renamedIn))
        if (syncFolder(folder))
            durable.append(folder);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        Entry &entry = m_entries[i];
        // True needs both a successful rename and a successful sync of its folder.
        placed[i] = entry.placed && durable.contains(QFileInfo(entry.path).absolutePath());
        entry.placed = true;   // renamed or removed: nothing left to clean up
        // Clears each remaining temporary: an entry skipped above, or one whose rename failed.
        QFile::remove(entry.temporary);
    }
    m_entries.clear();
    return placed;
}

} // namespace zp::orderfiles
