#include "platform/fs/internal.h"

#include "platform/core/log.h"
#include "platform/error.h"
#include "platform/fs/faults.h"

#include <QDir>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zp::fs::detail {

Q_LOGGING_CATEGORY(zpFiles, "zp.files", QtWarningMsg)

QString systemError(int err) { return errors::systemText(err); }

QString injected() { return QStringLiteral("Input/output error (injected)"); }

qint64 writeFully(int fd, const char *data, qint64 size, QString *error) {
    qint64 written = 0;
    while (written < size) {
        const ssize_t done = ::write(fd, data + written, std::size_t(size - written));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            setError(error, done < 0 ? systemError(errno) : QStringLiteral("nothing written"));
            break;
        }
        written += done;
    }
    return written;
}

QString randomSuffix() {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString s;
    for (int i = 0; i < 6; ++i)
        s += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]);
    return s;
}

bool faultSync(const QString &path, QString *error) {
    if (Faults *f = faults(); f && f->failSync(path)) {
        setError(error, injected());
        return true;
    }
    return false;
}

bool syncDescriptor(int fd, const QString &path, const QString &notOpen, QString *error) {
    if (fd < 0) {
        setError(error, notOpen);
        return false;
    }
    if (faultSync(path, error))
        return false;
    if (::fsync(fd) != 0) {
        setError(error, systemError(errno));
        return false;
    }
    return true;
}

bool othersCanWrite(const struct stat &folder) {
    return (folder.st_mode & S_IWOTH) != 0 || ((folder.st_mode & S_IWGRP) != 0 && folder.st_gid != ::getegid());
}

QString refuse(QString *error, const QString &why) {
    log::warning(zpFiles(), QStringLiteral("Write refused: ") + why);
    setError(error, why);
    return why;
}

QString folderPart(const QString &path) {
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
    const qsizetype slash = absolute.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
}

QString namePart(const QString &path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace zp::fs::detail
