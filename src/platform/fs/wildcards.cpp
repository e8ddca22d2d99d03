#include "platform/fs/wildcards.h"

#include "platform/fs/folderfiles.h"
#include "platform/fs/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace zp::fs {

namespace {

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
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::DotMatchesEverythingOption);
}

// In name order ignoring case, then by case.
void sortNames(QStringList &names) {
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.compare(b, Qt::CaseSensitive) < 0;
    });
}

} // namespace

bool matchesWildcard(const QString &name, const QString &pattern) {
    if (wildcardExpression(pattern).match(name).hasMatch())
        return true;
    // A name without extension also matches "base." and "base.*".
    if (!name.contains(u'.')) {
        if (pattern.endsWith(QLatin1String(".*")))
            return wildcardExpression(pattern.chopped(2)).match(name).hasMatch();
        if (pattern.endsWith(u'.'))
            return wildcardExpression(pattern.chopped(1)).match(name).hasMatch();
    }
    return false;
}

QStringList matchingFiles(const QString &directorio, const QString &pattern) {
    const QString folder = folderOf(directorio);
    if (folder.isEmpty() || pattern.isEmpty() || pattern.contains(u'/') || pattern.contains(u'\\'))
        return {};
    const QDir dir(folder);
    // Hidden files (a leading "."), folders and links are not listed.
    const QStringList names = dir.entryList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::NoSort);
    QStringList found;
    for (const QString &name : names)
        if (matchesWildcard(name, pattern) && QFileInfo(dir.filePath(name)).isFile())
            found.append(name);
    sortNames(found);
    return found;
}

QStringList matchingFiles(const Folder &folder, const QString &pattern) {
    if (pattern.isEmpty() || pattern.contains(u'/') || pattern.contains(u'\\'))
        return {};
    QStringList names;
    if (!namesIn(folder, names))
        return {};
    QStringList found;
    for (const QString &name : std::as_const(names)) {
        struct stat st {};
        if (!name.startsWith(u'.') && matchesWildcard(name, pattern) &&
            ::fstatat(folder.descriptor(), QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            found.append(name);
    }
    sortNames(found);
    return found;
}

QString firstMatchingFile(const QString &directorio, const QString &pattern) {
    const QStringList found = matchingFiles(directorio, pattern);
    return found.isEmpty() ? QString() : found.first();
}

} // namespace zp::fs
