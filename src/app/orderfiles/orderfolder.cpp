#include "app/orderfiles/orderfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zp::orderfiles {

namespace {

QString systemError(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// Syncs a folder so that a rename inside it is on disk.
bool syncFolder(const QString &folder, QString *error) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = systemError(errno);
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!ok && error)
        *error = systemError(err);
    return ok;
}

QString randomSuffix() {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString s;
    for (int i = 0; i < 6; ++i)
        s += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]);
    return s;
}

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
    while (folder.size() > 1 && (folder.endsWith(u'\\') || folder.endsWith(u'/')))
        folder.chop(1);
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
    return folder == QLatin1String("/") ? folder + name : folder + u'/' + name;
}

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
        if (!first.isEmpty()) {
            const int order = name.compare(first, Qt::CaseInsensitive);
            if (order > 0 || (order == 0 && name.compare(first, Qt::CaseSensitive) > 0))
                continue;
        }
        if (!QFileInfo(dir.filePath(name)).isFile())
            continue;
        first = name;
    }
    return first;
}

bool writeFileDurably(const QString &path, const QByteArray &bytes, QString *error) {
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    QString temporary;
    QFile file;
    // A hidden name that no order-file pattern of a folder lists.
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = folder + QLatin1String("/.") + target.fileName().left(200) + u'.' + randomSuffix()
                    + QLatin1String(".tmp");
        file.setFileName(temporary);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        if (QFile::exists(temporary))
            continue;
        if (error)
            *error = file.errorString();
        return false;
    }
    if (!file.isOpen()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    auto fail = [&](const QString &why) {
        if (file.isOpen())
            file.close();
        QFile::remove(temporary);
        if (error)
            *error = why;
        return false;
    };
    if (file.write(bytes) != bytes.size() || !file.flush())
        return fail(file.errorString());
    if (::fsync(file.handle()) != 0)
        return fail(systemError(errno));
    file.close();
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        return fail(systemError(errno));
    return syncFolder(folder, error);
}

} // namespace zp::orderfiles
