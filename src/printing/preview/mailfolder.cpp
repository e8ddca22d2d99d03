#include "printing/preview/mailfolder.h"

#include "platform/core/log.h"
#include "platform/error.h"
#include "platform/fs/files.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zp::printing {

namespace {

bool isTheFolderMade(const struct stat &st, dev_t device, ino_t inode) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700 && st.st_dev == device &&
           st.st_ino == inode;
}

} // namespace

MailWorkFolder::~MailWorkFolder() { remove(); }

MailWorkFolder &MailWorkFolder::shared() {
    // The log's own statics are made first, so they outlive the removal at exit.
    (void)zpPrinting();
    (void)log::scrub(QStringLiteral("pwd=x"));
    static MailWorkFolder folder;
    return folder;
}

bool MailWorkFolder::stillOurs() const {
    struct stat st {};
    return !m_path.isEmpty() && ::lstat(QFile::encodeName(m_path).constData(), &st) == 0 &&
           isTheFolderMade(st, m_device, m_inode);
}

QString MailWorkFolder::path(QString &reason) {
    if (stillOurs())
        return m_path;
    struct stat there {};
    if (!m_path.isEmpty() && ::lstat(QFile::encodeName(m_path).constData(), &there) == 0) {
        log::warning(zpPrinting(), QStringLiteral("PDF e-mail: work folder %1 is no longer the one made; a new one is "
                                                  "used and the old one is left alone")
                                       .arg(m_path));
    }
    m_path.clear();
    m_names.clear();
    QString why;
    const QString made = fs::makePrivateFolder(QDir::tempPath(), QStringLiteral("zpontivo-pdf-"), &why);
    if (made.isEmpty()) {
        reason = errors::withDetail(
            QStringLiteral("Não foi possível criar a pasta de trabalho do e-mail em %1.").arg(QDir::tempPath()), why);
        return QString();
    }
    struct stat st {};
    if (::lstat(QFile::encodeName(made).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 07777) != 0700) {
        reason = QStringLiteral("A pasta de trabalho %1 não é privada.").arg(made);
        return QString();
    }
    m_path = made;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    return m_path;
}

void MailWorkFolder::add(const QString &name) {
    if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && !m_names.contains(name))
        m_names << name;
}

void MailWorkFolder::remove() {
    if (m_path.isEmpty())
        return;
    const QByteArray native = QFile::encodeName(m_path);
    // Through a descriptor of the folder itself: a link put at its name is
    // never followed, and only a folder that is still the one made (same
    // device and inode) is touched. Only the noted files go, never the whole
    // folder's contents.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && isTheFolderMade(st, m_device, m_inode)) {
        for (const QString &name : std::as_const(m_names))
            if (::unlinkat(fd, QFile::encodeName(name).constData(), 0) != 0 && errno != ENOENT)
                log::warning(zpPrinting(), QStringLiteral("PDF e-mail: %1 not removed").arg(name));
        // rmdir removes only an empty folder, and no link.
        if (::rmdir(native.constData()) != 0 && errno != ENOENT)
            log::warning(zpPrinting(), QStringLiteral("PDF e-mail: work folder %1 not removed").arg(m_path));
    } else if (fd >= 0 || errno != ENOENT) {
        log::warning(zpPrinting(),
                     QStringLiteral("PDF e-mail: work folder %1 is no longer the one made; left alone").arg(m_path));
    }
    if (fd >= 0)
        ::close(fd);
    m_path.clear();
    m_names.clear();
}

} // namespace zp::printing
