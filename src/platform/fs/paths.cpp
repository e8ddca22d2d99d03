/*
 * Checks Directorio values and file names as plain strings, and through folderProblem also opens
 * the folder they name. folderOf drops trailing separators, and pathInFolder, folderForm and
 * folderProblem all start from its result. folderProblem classifies the form first and opens only
 * an Absolute folder, through Folder's checked walk, then tests permissions on the opened
 * descriptor. On success the open Folder can be moved out to the caller, so later file operations
 * use that same descriptor.
 */
#include "platform/fs/paths.h"

#include "platform/fs/folderfiles.h"
#include "platform/fs/internal.h"
#include "platform/fs/links.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace zp::fs {

QString folderOf(const QString &directorio) {
    // Only this blank test trims; any other value keeps its spaces as written.
    if (directorio.trimmed().isEmpty())
        return QString();
    QString folder = directorio;
    // The loop stops at one character, so "/data//" becomes "/data", "/" stays "/" and "\\"
    // becomes "\".
    while (folder.size() > 1 && (folder.endsWith(u'\\') || folder.endsWith(u'/')))
        folder.chop(1);
    // A lone backslash names no usable folder and is treated as blank, while a lone "/" survives
    // as the root.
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
    // Avoids a doubled slash at the root: "/" and "a" give "/a", while "/tmp" and "a" give
    // "/tmp/a".
    return folder == QLatin1String("/") ? folder + name : folder + u'/' + name;
}

FolderForm folderForm(const QString &directorio) {
    const QString folder = folderOf(directorio);
    if (folder.isEmpty())
        return FolderForm::Blank;
    // A colon as second character catches drive forms even when written with forward slashes, such
    // as "C:/x".
    if (folder.contains(u'\\') || (folder.size() >= 2 && folder.at(1) == u':'))
        return FolderForm::WindowsForm;
    if (!folder.startsWith(u'/'))
        return FolderForm::Relative;
    return FolderForm::Absolute;
}

QString folderPartOf(const QString &path) { return detail::folderPart(path); }

QString namePartOf(const QString &path) { return detail::namePart(path); }

QString folderProblem(const QString &directorio, bool *refused, Folder *handed) {
    if (refused)
        *refused = false;
    const QString folder = folderOf(directorio);
    switch (folderForm(directorio)) {
    case FolderForm::Blank: return QStringLiteral("the folder is blank");
    case FolderForm::WindowsForm:
        return QStringLiteral("the folder \"%1\" is in Windows form").arg(escapedName(folder));
    case FolderForm::Relative:
        return QStringLiteral("the folder \"%1\" is not an absolute path").arg(escapedName(folder));
    case FolderForm::Absolute: break;
    }
    // Through the checked walk, as the folder is written.
    Folder opened;
    QString why;
    bool linkRefused = false;
    // linkRefused separates a link the walk refused from other failures; only that case sets
    // *refused.
    if (!opened.open(folder, &why, &linkRefused)) {
        if (linkRefused) {
            if (refused)
                *refused = true;
            return QStringLiteral("the folder \"%1\" cannot be used: %2").arg(escapedName(folder), why);
        }
        // These QFileInfo checks run only after the walk has failed, and only choose the message.
        const QFileInfo info(folder);
        if (!info.exists())
            return QStringLiteral("the folder \"%1\" does not exist").arg(escapedName(folder));
        if (!info.isDir())
            return QStringLiteral("\"%1\" is not a folder").arg(escapedName(folder));
        return QStringLiteral("the folder \"%1\" cannot be used: %2").arg(escapedName(folder), why);
    }
    // Asked of the descriptor the walk opened, not of the path, so the answer concerns the very
    // folder handed out; creating a file inside needs both write and search.
    if (::faccessat(opened.descriptor(), ".", W_OK | X_OK, 0) != 0)
        return QStringLiteral("the folder \"%1\" cannot be written: %2")
            .arg(escapedName(folder), detail::systemError(errno));
    // handed is filled only on success and left untouched on any problem.
    if (handed)
        *handed = std::move(opened);
    return QString();
}

} // namespace zp::fs
