#include "app/orderfiles/controllerinstance.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>

namespace zp::orderfiles {

namespace {

const QString kPrefix = QStringLiteral(".zpc.");

bool isInstanceId(const QString &text) {
    if (text.size() != 16)
        return false;
    for (QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

} // namespace

ControllerInstance::ControllerInstance() {
    m_id = QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0');
}

ControllerInstance::~ControllerInstance() {
    for (auto &[folder, lock] : m_locks)
        lock.release(true);
}

QString ControllerInstance::lockPath(const QString &folder, const QString &instance) const {
    return folder + u'/' + kPrefix + instance + QStringLiteral(".lock");
}

bool ControllerInstance::enter(const QString &folder, QString *error) {
    auto found = m_locks.find(folder);
    if (found != m_locks.end() && found->second.isLocked())
        return true;
    fs::LockFile lock;
    if (lock.tryLock(lockPath(folder, m_id), true) != fs::LockFile::Result::Locked) {
        if (error)
            *error = QStringLiteral("the folder \"%1\" does not take the controller's lock file").arg(folder);
        return false;
    }
    m_locks[folder] = std::move(lock);
    return true;
}

QString ControllerInstance::temporaryPrefix() const { return kPrefix + m_id + QStringLiteral(".tmp."); }

QString ControllerInstance::readyName(qint64 key, const QString &name) const {
    return kPrefix + m_id + QStringLiteral(".ready.") + QString::number(key) + u'.' + name;
}

QString ControllerInstance::sendName(const QString &name) const {
    return kPrefix + m_id + QStringLiteral(".send.") + name;
}

bool ControllerInstance::parse(const QString &folder, const QString &fileName, Hidden &out) {
    if (!fileName.startsWith(kPrefix))
        return false;
    const QString rest = fileName.mid(kPrefix.size());
    const QString instance = rest.left(16);
    if (!isInstanceId(instance) || rest.size() < 18 || rest.at(16) != u'.')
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
        out.name = tail.mid(5);
        return fs::isPlainFileName(out.name);
    }
    if (tail.startsWith(QLatin1String("ready."))) {
        const QString keyAndName = tail.mid(6);
        const qsizetype dot = keyAndName.indexOf(u'.');
        if (dot <= 0)
            return false;
        bool ok = false;
        out.key = keyAndName.left(dot).toLongLong(&ok);
        out.name = keyAndName.mid(dot + 1);
        out.kind = Hidden::Ready;
        return ok && fs::isPlainFileName(out.name);
    }
    return false;
}

void ControllerInstance::recoverFolder(const QString &folder, const std::function<void(const Hidden &)> &recover) {
    const QStringList names =
        QDir(folder).entryList({kPrefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QMap<QString, QList<Hidden>> byInstance;
    for (const QString &name : names) {
        Hidden hidden;
        if (parse(folder, name, hidden))
            byInstance[hidden.instance].append(hidden);
    }
    for (auto it = byInstance.cbegin(); it != byInstance.cend(); ++it) {
        const bool mine = it.key() == m_id;
        fs::LockFile theirs;
        if (!mine) {
            const fs::LockFile::Result taken = theirs.tryLock(lockPath(folder, it.key()), false);
            if (taken == fs::LockFile::Result::Busy || taken == fs::LockFile::Result::Failed)
                continue; // still running (or not ours to judge)
        }
        bool left = false;
        for (const Hidden &hidden : it.value()) {
            if (hidden.kind == Hidden::Lock)
                continue;
            recover(hidden);
            if (QFileInfo::exists(hidden.path))
                left = true;
        }
        if (!mine && theirs.isLocked())
            theirs.release(!left);
    }
}

} // namespace zp::orderfiles
