#include "app/orderfiles/controllerinstance.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>

namespace zp::orderfiles {

namespace {

const QString kPrefix = QStringLiteral(".zpc.");

bool isHexId(const QString &text, qsizetype size) {
    if (text.size() != size)
        return false;
    for (QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

QString randomId() { return QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0'); }

} // namespace

ControllerInstance::ControllerInstance() : m_id(randomId()) {}

ControllerInstance::~ControllerInstance() {
    for (auto &[folder, lock] : m_locks)
        lock.release(lock.holdsPath());
}

QString ControllerInstance::lockPath(const QString &folder, const QString &instance) const {
    return folder + u'/' + kPrefix + instance + QStringLiteral(".lock");
}

bool ControllerInstance::enter(const QString &folder, QString *error) {
    auto found = m_locks.find(folder);
    if (found != m_locks.end() && found->second.isLocked() && found->second.holdsPath())
        return true;
    fs::LockFile lock;
    // Synced once made: after a power cut a lock file that is there and
    // free still says its instance no longer runs.
    if (lock.tryLock(lockPath(folder, m_id), true) != fs::LockFile::Result::Locked || !fs::syncFolder(folder)) {
        if (error)
            *error = QStringLiteral("the folder \"%1\" does not take the controller's lock file").arg(folder);
        return false;
    }
    if (found != m_locks.end())
        m_relocked.insert(folder);
    m_locks[folder] = std::move(lock);
    return true;
}

QString ControllerInstance::temporaryPrefix() const { return kPrefix + m_id + QStringLiteral(".tmp."); }

QString ControllerInstance::readyName(qint64 key) const {
    return kPrefix + m_id + QStringLiteral(".ready.") + QString::number(key) + suffix();
}

QString ControllerInstance::sendName() const {
    return kPrefix + m_id + QStringLiteral(".send.") + randomId() + suffix();
}

bool ControllerInstance::parse(const QString &folder, const QString &fileName, Hidden &out) {
    if (!fileName.startsWith(kPrefix))
        return false;
    const QString rest = fileName.mid(kPrefix.size());
    const QString instance = rest.left(16);
    if (!isHexId(instance, 16) || rest.size() < 18 || rest.at(16) != u'.')
        return false;
    const QString tail = rest.mid(17);
    out = Hidden();
    out.instance = instance;
    out.path = folder + u'/' + fileName;
    if (tail == QLatin1String("lock")) {
        out.kind = Hidden::Lock;
        return true;
    }
    if (tail.startsWith(QLatin1String("tmp."))) {
        out.kind = Hidden::Temporary;
        return true;
    }
    if (tail.startsWith(QLatin1String("send."))) {
        out.kind = Hidden::Send;
        const QString name = tail.mid(5);
        if (name.endsWith(suffix()) && isHexId(name.chopped(suffix().size()), 16))
            return true;
        out.name = name;
        return fs::isPlainFileName(out.name);
    }
    if (tail.startsWith(QLatin1String("ready."))) {
        const QString keyAndName = tail.mid(6);
        const qsizetype dot = keyAndName.indexOf(u'.');
        if (dot <= 0)
            return false;
        bool ok = false;
        out.key = keyAndName.left(dot).toLongLong(&ok);
        out.kind = Hidden::Ready;
        if (keyAndName.mid(dot) == suffix())
            return ok;
        out.name = keyAndName.mid(dot + 1);
        return ok && fs::isPlainFileName(out.name);
    }
    return false;
}

bool ControllerInstance::holdsFirstLock(const QString &folder) const {
    const auto found = m_locks.find(folder);
    return found != m_locks.end() && found->second.isLocked() && found->second.holdsPath() &&
           !m_relocked.contains(folder);
}

fs::LockFile::Result ControllerInstance::testLock(const QString &folder, const QString &instance,
                                                  QString *error) const {
    fs::LockFile theirs;
    const fs::LockFile::Result result = theirs.tryLock(lockPath(folder, instance), false);
    if (error)
        *error = theirs.error();
    return result;
}

bool ControllerInstance::recoverFolder(const QString &folder, const std::function<void(const Hidden &)> &recover,
                                       QStringList *untestable, QSet<QString> *dead) {
    const QDir dir(folder);
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable() || !info.isExecutable())
        return false;
    const QStringList names = dir.entryList({kPrefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QMap<QString, QList<Hidden>> byInstance;
    for (const QString &name : names) {
        Hidden hidden;
        if (parse(folder, name, hidden))
            byInstance[hidden.instance].append(hidden);
    }
    for (auto it = byInstance.cbegin(); it != byInstance.cend(); ++it) {
        Owner owner = Owner::Mine;
        fs::LockFile theirs;
        if (it.key() != m_id) {
            switch (theirs.tryLock(lockPath(folder, it.key()), false)) {
            case fs::LockFile::Result::Busy: continue; // still running
            case fs::LockFile::Result::Locked:
                owner = Owner::Dead;
                if (dead)
                    dead->insert(it.key());
                break;
            case fs::LockFile::Result::Missing: owner = Owner::Unproven; break;
            case fs::LockFile::Result::Failed:
                owner = Owner::Unproven;
                if (untestable)
                    untestable->append(it.key() + QStringLiteral(": ") + theirs.error());
                break;
            }
        }
        bool left = false;
        for (Hidden hidden : it.value()) {
            if (hidden.kind == Hidden::Lock)
                continue;
            hidden.owner = owner;
            recover(hidden);
            if (QFileInfo::exists(hidden.path))
                left = true;
        }
        if (theirs.isLocked())
            theirs.release(!left);
    }
    return true;
}

} // namespace zp::orderfiles
