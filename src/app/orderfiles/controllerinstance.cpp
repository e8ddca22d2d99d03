/*
 * Gives each run of the file controller a random 16-hex-digit id and uses it to name its hidden
 * files in a folder, all starting with .zpc.: a lock file that marks the instance as running, plus
 * temporary, ready and send files. Folders are opened once per path and cached in m_folders, and a
 * folder's identity (device and inode) ties different spellings and file keys together. enter must
 * lock a folder before this instance writes there; when that lock is found gone, the folder is
 * walked again and given a fresh id. recoverFolder groups a folder's hidden files by instance and
 * tests each foreign lock to tell dead instances from running ones, then hands every file to a
 * callback.
 */
#include "app/orderfiles/controllerinstance.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>

namespace zp::orderfiles {

namespace {

const QString kPrefix = QStringLiteral(".zpc.");

// True only for exactly size characters, each a digit or a lowercase a to f; uppercase hex is
// refused, which matches what randomId produces.
bool isHexId(const QString &text, qsizetype size) {
    if (text.size() != size)
        return false;
    for (QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

// 64 random bits in lowercase hex, padded on the left with zeros to 16 characters, so isHexId(…,
// 16) accepts every id; for example 0xab gives 00000000000000ab.
QString randomId() { return QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0'); }

} // namespace

ControllerInstance::ControllerInstance() : m_id(randomId()) {}

ControllerInstance::~ControllerInstance() {
    // A folder still holding hidden files of this instance (a batch whose
    // commit failed, a send whose outcome is unknown) keeps its lock file: a
    // later start finds it free and settles them as a dead instance's.
    for (auto &[identity, lock] : m_locks)
        lock.release(lock.holdsPath() && !leavesFiles(lock));
}

// Reads the instance id back from the lock's own file name, then lists its folder; any hidden file
// of that id that is not a lock counts. A name that does not parse, or a folder that cannot be
// opened or listed, gives false, so such a lock is treated as leaving nothing behind.
bool ControllerInstance::leavesFiles(const fs::LockFile &lock) {
    const QString folder = fs::folderPartOf(lock.path());
    Hidden own;
    fs::Folder dir;
    QStringList names;
    if (!parse(folder, fs::namePartOf(lock.path()), own) || !dir.open(folder) || !fs::namesIn(dir, names))
        return false;
    for (const QString &name : std::as_const(names)) {
        Hidden hidden;
        if (parse(folder, name, hidden) && hidden.instance == own.instance && hidden.kind != Hidden::Lock)
            return true;
    }
    return false;
}

QString ControllerInstance::lockName(const QString &instance) { return kPrefix + instance + QStringLiteral(".lock"); }

QString ControllerInstance::id(const QString &folder) {
    // With no per-folder ids yet, every folder has the instance id, and the path is not even
    // opened to find its identity.
    if (m_folderIds.empty())
        return m_id;
    const auto found = m_folderIds.find(identity(folder));
    return found != m_folderIds.end() ? found->second : m_id;
}

QString ControllerInstance::id(const fs::Folder &folder) {
    const auto found = m_folderIds.find(folder.identity());
    return found != m_folderIds.end() ? found->second : m_id;
}

// Ids given to folders after their lock vanished still count as this instance's, so their hidden
// files are recovered as Mine instead of being tested as another instance's.
bool ControllerInstance::isMine(const QString &instance) const {
    if (instance == m_id)
        return true;
    for (const auto &[identity, id] : m_folderIds)
        if (id == instance)
            return true;
    return false;
}

const fs::Folder *ControllerInstance::folder(const QString &path, QString *error, bool *refused) {
    // Cached by the exact path spelling. A cache hit leaves error untouched and clears refused. A
    // failed open is not cached, so the next call tries again.
    if (const auto found = m_folders.find(path); found != m_folders.end()) {
        if (refused)
            *refused = false;
        return &found->second;
    }
    fs::Folder opened;
    if (!opened.open(path, error, refused))
        return nullptr;
    return &m_folders.emplace(path, std::move(opened)).first->second;
}

const fs::Folder *ControllerInstance::adopt(const QString &path, fs::Folder &&opened) {
    // An entry already cached for the path wins and the given folder is dropped; a closed folder
    // is never cached.
    if (const auto found = m_folders.find(path); found != m_folders.end())
        return &found->second;
    if (!opened.isOpen())
        return nullptr;
    return &m_folders.emplace(path, std::move(opened)).first->second;
}

const fs::Folder *ControllerInstance::checkedFolder(const QString &directorio, QString *problem, bool *refused) {
    // Each directorio spelling's check result (the problem text and whether a link was refused) is
    // remembered for the instance's life, so a spelling is checked at most once. problem and
    // refused must both be non-null.
    auto found = m_checked.find(directorio);
    if (found == m_checked.end()) {
        bool linkRefused = false;
        fs::Folder opened;
        QString why = fs::folderProblem(directorio, &linkRefused, &opened);
        // A check that passed leaves opened holding the folder it walked; adopting it keeps that
        // same folder under the path.
        if (why.isEmpty() && !adopt(fs::folderOf(directorio), std::move(opened)))
            why = QStringLiteral("the folder \"%1\" cannot be opened").arg(fs::escapedName(fs::folderOf(directorio)));
        found = m_checked.emplace(directorio, std::make_pair(why, linkRefused)).first;
    }
    *problem = found->second.first;
    *refused = found->second.second;
    if (!problem->isEmpty())
        return nullptr;
    // Held since the check (a folder walked again meanwhile is that spelling's
    // folder now).
    return folder(fs::folderOf(directorio));
}

// A default FolderIdentity when the path cannot be opened.
fs::FolderIdentity ControllerInstance::identity(const QString &path) {
    const fs::Folder *dir = folder(path);
    return dir ? dir->identity() : fs::FolderIdentity();
}

// Keys a file by its folder's device and inode instead of its path, so two spellings of one folder
// share a key; for example device 2049, inode 131 and a.txt give 2049:131/a.txt.
QString ControllerInstance::fileKey(const fs::Folder &folder, const QString &name) {
    const fs::FolderIdentity identity = folder.identity();
    return QStringLiteral("%1:%2/").arg(identity.device).arg(identity.inode) + name;
}

const fs::Folder *ControllerInstance::enter(const QString &folder, QString *error) {
    return enter(folder, this->folder(folder), error);
}

const fs::Folder *ControllerInstance::enter(const fs::Folder &folder, QString *error) {
    return enter(folder.path(), &folder, error);
}

// Returns the folder only while this instance holds a lock file in it, and creates one when none
// is held yet; every refusal sets the same error text.
const fs::Folder *ControllerInstance::enter(const QString &folder, const fs::Folder *dir, QString *error) {
    auto refuse = [&]() -> const fs::Folder * {
        if (error)
            *error = QStringLiteral("the folder \"%1\" does not take the controller's lock file")
                         .arg(fs::escapedName(folder));
        return nullptr;
    };
    if (!dir)
        return refuse();
    fs::FolderIdentity identity = dir->identity();
    // Tested in the folder as this cycle opened it: no walk per file.
    auto held = [this, &dir](const fs::FolderIdentity &of) {
        const auto found = m_locks.find(of);
        return found != m_locks.end() && found->second.isLocked() && found->second.holdsIn(*dir);
    };
    if (held(identity)) {
        m_entered.insert(folder, identity);
        return dir;
    }
    // The spelling reaches another folder than when it was entered (a mount
    // over it), or the lock file is gone from its folder.
    bool vanished = m_entered.contains(folder) && m_entered.value(folder) != identity;
    // A lock recorded for this identity that is no longer held means its lock file is gone or is
    // not locked.
    if (m_locks.count(identity) != 0) {
        vanished = true;
        // Every spelling of it is walked again.
        for (auto it = m_folders.begin(); it != m_folders.end();) {
            const auto next = std::next(it);
            if (it->second.identity() == identity)
                m_retired.push_back(m_folders.extract(it));
            it = next;
        }
        m_locks.erase(identity);
        // Opens the path afresh because its cached entries were just removed; the identity it
        // yields may differ now.
        dir = this->folder(folder);
        if (!dir)
            return refuse();
        identity = dir->identity();
        if (held(identity)) {
            m_entered.insert(folder, identity);
            return dir;
        }
    }
    if (vanished) {
        // The folder gets a lock of a new id, so the old lock, wherever it
        // lies now, vouches for no file written from here on.
        m_locks.erase(identity);
        // From here id(*dir) returns this new id, so the new lock and every file named afterwards
        // carry it, and isMine still accepts it.
        m_folderIds[identity] = randomId();
    }
    m_entered.insert(folder, identity);
    fs::LockFile lock;
    // Synced once made: after a power cut a lock file that is there and
    // free still says its instance no longer runs.
    if (lock.tryLock(*dir, lockName(id(*dir)), true, lockStamp(*dir)) != fs::LockFile::Result::Locked || !dir->sync())
        return refuse();
    // Kept until destruction; held checks it on each later enter of the folder.
    m_locks[identity] = std::move(lock);
    return dir;
}

QString ControllerInstance::temporaryPrefix(const fs::Folder &folder) {
    return kPrefix + id(folder) + QStringLiteral(".tmp.");
}

QString ControllerInstance::readyName(const fs::Folder &folder, qint64 key) {
    return kPrefix + id(folder) + QStringLiteral(".ready.") + QString::number(key) + suffix();
}

QString ControllerInstance::sendName(const fs::Folder &folder) {
    return kPrefix + id(folder) + QStringLiteral(".send.") + randomId() + suffix();
}

// Splits a hidden name of the form .zpc.<16-hex id>.<tail> into its parts, and gives false for any
// other name. out is reset only once the id has passed, so its contents are meaningful only on
// true.
bool ControllerInstance::parse(const QString &folder, const QString &fileName, Hidden &out) {
    if (!fileName.startsWith(kPrefix))
        return false;
    const QString rest = fileName.mid(kPrefix.size());
    const QString instance = rest.left(16);
    // At least 18 characters: the 16-digit id, the dot and at least one tail character.
    if (!isHexId(instance, 16) || rest.size() < 18 || rest.at(16) != u'.')
        return false;
    const QString tail = rest.mid(17);
    out = Hidden();
    out.instance = instance;
    out.path = folder + u'/' + fileName;
    out.file = fileName;
    if (tail == QLatin1String("lock")) {
        out.kind = Hidden::Lock;
        return true;
    }
    if (tail.startsWith(QLatin1String("tmp."))) {
        out.kind = Hidden::Temporary;
        return true;
    }
    // A send name either ends in a random 16-hex id plus suffix() and carries no name, or carries
    // a plain file name, which is returned in out.name.
    if (tail.startsWith(QLatin1String("send."))) {
        out.kind = Hidden::Send;
        const QString name = tail.mid(5);
        if (name.endsWith(suffix()) && isHexId(name.chopped(suffix().size()), 16))
            return true;
        out.name = name;
        return fs::isPlainFileName(out.name);
    }
    // For example, ready.42 followed by suffix() gives key 42 and no name, while
    // ready.42.order.txt gives key 42 and the name order.txt. A key that is not a number, or a dot
    // at the very start, fails.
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

// Two lines: the folder's device:inode, then its path in the file system's encoding; for example
// 2049:131 and /srv/in.
QByteArray ControllerInstance::lockStamp(const fs::Folder &folder) {
    const fs::FolderIdentity identity = folder.identity();
    return QByteArray::number(identity.device) + ':' + QByteArray::number(identity.inode) + '\n' +
           QFile::encodeName(folder.path()) + '\n';
}

// Tells whether instance's lock file here was made for this folder. No lock file gives false; a
// file that cannot be read, or whose first line is not two numbers, gives true.
bool ControllerInstance::showsLock(const fs::Folder &folder, const QString &instance) {
    const QString name = lockName(instance);
    if (!fs::existsIn(folder, name))
        return false;
    QByteArray stamp;
    if (fs::readFile(folder, name, 4096, stamp) != fs::ReadResult::Read)
        return true; // another user's, say: as before stamps
    const QList<QByteArray> lines = stamp.split('\n');
    const QList<QByteArray> numbers = lines.first().split(':');
    bool deviceOk = false, inodeOk = false;
    const fs::FolderIdentity made{numbers.value(0).toULongLong(&deviceOk), numbers.value(1).toULongLong(&inodeOk)};
    if (numbers.size() != 2 || !deviceOk || !inodeOk)
        return true;
    const fs::FolderIdentity identity = folder.identity();
    if (made == identity)
        return true;
    // The folder it was made in, reached by its path now: a share mounted
    // again may give it another device number.
    const QString path = lines.size() > 1 ? QFile::decodeName(lines.at(1)) : QString();
    // For example, with a stamp of 2049:131 and /srv/in and the folder now at 2050:131, the result
    // is true only if /srv/in resolves to 2050:131 today.
    return !path.isEmpty() && QDir::isAbsolutePath(path) && this->identity(path) == identity;
}

// Reports the Result of trying the other instance's lock file; error receives the lock's error
// text even on success. A folder that cannot be opened gives Failed.
fs::LockFile::Result ControllerInstance::testLock(const QString &folder, const QString &instance, QString *error) {
    fs::LockFile theirs;
    const fs::Folder *dir = this->folder(folder, error);
    if (!dir)
        return fs::LockFile::Result::Failed;
    const fs::LockFile::Result result = theirs.tryLock(*dir, lockName(instance), false);
    if (error)
        *error = theirs.error();
    return result;
}

// An unlistable folder is probed name by name from known, each name once, so only names the caller
// already expects can be found; success then only means the folder is open.
bool ControllerInstance::namesIn(const fs::Folder &dir, const QStringList &known, QStringList &names) {
    if (dir.readable())
        return fs::namesIn(dir, names);
    names.clear();
    QSet<QString> tested;
    for (const QString &name : known)
        if (!tested.contains(name)) {
            tested.insert(name);
            if (fs::existsIn(dir, name))
                names.append(name);
        }
    return dir.isOpen();
}

bool ControllerInstance::recoverFolder(const QString &folder, const std::function<void(const Hidden &)> &recover,
                                       QStringList *untestable, QSet<QString> *dead, QSet<QString> *emptied,
                                       const QStringList &known) {
    const fs::Folder *dir = this->folder(folder);
    QStringList names;
    if (!dir || !namesIn(*dir, known, names))
        return false;
    // Sorted so each instance's files are handed over in name order; the QMap orders the instances
    // by id.
    names.sort();
    QMap<QString, QList<Hidden>> byInstance;
    for (const QString &name : std::as_const(names)) {
        Hidden hidden;
        if (name.startsWith(kPrefix) && parse(folder, name, hidden))
            byInstance[hidden.instance].append(hidden);
    }
    for (auto it = byInstance.cbegin(); it != byInstance.cend(); ++it) {
        Owner owner = Owner::Mine;
        fs::LockFile theirs;
        // For another instance's files, its lock file tells whether that instance still runs:
        // taking the lock (Locked) proves it dead, and Missing or Failed leave ownership unproven.
        if (!isMine(it.key())) {
            switch (theirs.tryLock(*dir, lockName(it.key()), false)) {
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
        // Whether any of this instance's files is still in the folder after recovery; a folder
        // that can no longer be reached counts as left.
        bool left = false;
        for (Hidden hidden : it.value()) {
            if (hidden.kind == Hidden::Lock)
                continue;
            hidden.owner = owner;
            recover(hidden);
            // The recovery may have walked the folder again.
            if (const fs::Folder *now = this->folder(folder); !now || fs::existsIn(*now, hidden.file))
                left = true;
        }
        // Only a dead instance's lock is held here, so emptied lists only dead instances whose
        // files were all dealt with.
        if (theirs.isLocked() && !left && emptied)
            emptied->insert(it.key());
    }
    return true;
}

// A missing lock file counts as removed. A lock another instance still holds, or one that cannot
// be tried, gives false with its error. The removal is synced so that it lasts through a power
// cut.
bool ControllerInstance::removeDeadLock(const QString &folder, const QString &instance, QString *error) {
    const fs::Folder *dir = this->folder(folder, error);
    if (!dir)
        return false;
    fs::LockFile theirs;
    switch (theirs.tryLock(*dir, lockName(instance), false)) {
    case fs::LockFile::Result::Locked: break;
    case fs::LockFile::Result::Missing: return true;
    case fs::LockFile::Result::Busy:
    case fs::LockFile::Result::Failed:
        if (error)
            *error = theirs.error();
        return false;
    }
    return theirs.remove(error) && dir->sync(error);
}

} // namespace zp::orderfiles
