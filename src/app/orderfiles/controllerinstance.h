#pragma once
// One running file controller as the order folders see it: an instance id,
// the advisory lock it holds in each folder it writes to, and the hidden
// names of the files it has in flight there. Two controllers may share one
// database and one set of folders; each recovers its own hidden files, those
// of instances that no longer run (their lock is free) and, as far as the
// database proves it safe, those of instances whose lock is gone or cannot
// be tested.
//
// Hidden names: a leading "." keeps them out of every listing that follows
// the Unix dot rule, and the closing ".zpc" out of every order-file pattern
// ("*.TXT") of a reader that does not. They stay short whatever the order
// file's name (ControladorFicheiros holds that name):
//   .zpc.<id>.lock                      locked while the instance runs
//   .zpc.<id>.tmp.<random>.zpc          a client file being written
//   .zpc.<id>.ready.<key>.zpc           a whole, synced client file for
//                                       message <key> (NumRegisto)
//   .zpc.<id>.send.<random>.zpc         a supplier file while it is sent
// Earlier versions named ready and send files after the order file
// (.zpc.<id>.ready.<key>.<name>, .zpc.<id>.send.<name>); those are still read.
// Every file of a folder is made, moved and removed relative to the folder
// opened through the checked walk (fs::Folder), never through a link.

#include "platform/fs/files.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

namespace zp::orderfiles {

class ControllerInstance {
public:
    ControllerInstance();
    // Releases its locks and removes its lock files, but for those of
    // folders that still hold its hidden files.
    ~ControllerInstance();
    ControllerInstance(const ControllerInstance &) = delete;
    ControllerInstance &operator=(const ControllerInstance &) = delete;

    // The id it started with.
    const QString &id() const { return m_id; }
    // The id its files and records in folder carry: a new one once its lock
    // file there vanished from view during the run (a clean-up removed it, a
    // mount hides it), so a lock left beneath a mount names an id no record
    // written since carries. Every spelling of one folder has one id.
    QString id(const QString &folder);
    QString id(const fs::Folder &folder);
    // True for every id this instance has had in this run.
    bool isMine(const QString &instance) const;

    // folder opened through the checked walk (fs::Folder), once until
    // forgetFolders (each cycle's start); nullptr when it cannot be, *error
    // saying why and *refused whether a link on its path was refused. The
    // folder handed out stays open, at its address, until forgetFolders.
    const fs::Folder *folder(const QString &path, QString *error = nullptr, bool *refused = nullptr);
    // Takes a folder opened elsewhere through the checked walk as path's for
    // this cycle (the one already held for path stays).
    const fs::Folder *adopt(const QString &path, fs::Folder &&opened);
    void forgetFolders() {
        m_folders.clear();
        m_retired.clear();
        m_checked.clear();
    }
    // The folder an equivalence's Directorio names, checked as it is written
    // (fs::folderProblem) once until forgetFolders, whatever the number of
    // its messages; nullptr when it cannot be used, *problem saying why and
    // *refused whether a link on its path was refused.
    const fs::Folder *checkedFolder(const QString &directorio, QString *problem, bool *refused);
    // What the folder at path is (invalid when it cannot be opened): the
    // spellings that open one folder are one folder.
    fs::FolderIdentity identity(const QString &path);

    // One name in one folder, whatever the folder's spelling: what the
    // once-per-run sets of the controller key a file by.
    static QString fileKey(const fs::Folder &folder, const QString &name);

    // Holds this instance's lock in folder (made again, under a new id, when
    // it vanished from view) and returns the folder the lock is in; nullptr
    // when it cannot, *error saying why. Call before writing a hidden file
    // there. One lock serves every spelling of a folder.
    const fs::Folder *enter(const QString &folder, QString *error = nullptr);
    // The same for a folder this cycle opened (held by the instance): the
    // lock is tested there, without walking its path again.
    const fs::Folder *enter(const fs::Folder &folder, QString *error = nullptr);

    QString temporaryPrefix(const fs::Folder &folder);
    static QString suffix() { return QStringLiteral(".zpc"); }
    QString readyName(const fs::Folder &folder, qint64 key);
    // A new send name (random: the supplier file's name is recorded).
    QString sendName(const fs::Folder &folder);

    // Whose hidden file it is, as far as this instance can tell.
    enum class Owner {
        Mine,     // this instance's
        Dead,     // an instance whose lock file is there and free
        Unproven, // an instance whose lock file is gone or cannot be tested
    };

    struct Hidden {
        enum Kind { Lock, Temporary, Ready, Send };
        QString instance;
        Kind kind = Lock;
        Owner owner = Owner::Mine;
        qint64 key = 0; // Ready: the message's NumRegisto
        QString name;   // earlier versions' Ready and Send: the visible name
        QString path;   // the hidden file itself
        QString file;   // its name in the folder
    };
    // Reads a hidden name of ours; false for any other name.
    static bool parse(const QString &folder, const QString &fileName, Hidden &out);

    // Whether folder shows instance's lock file made in it: a lock file names
    // the folder it was made in (a copy of it, made with the folder's other
    // files, names another); one naming none (an earlier version's, or
    // emptied by a power cut) counts as made there.
    bool showsLock(const fs::Folder &folder, const QString &instance);

    // How another instance's lock in folder tests now.
    fs::LockFile::Result testLock(const QString &folder, const QString &instance, QString *error = nullptr);

    // The lock file's name of an instance.
    static QString lockName(const QString &instance);

    // The names in dir: its listing or, where it is not readable (a drop
    // box), those of known that stand there, each tested by name. False
    // when a readable folder cannot be listed.
    static bool namesIn(const fs::Folder &dir, const QStringList &known, QStringList &names);

    // Calls recover for each hidden file (lock files aside) in folder that
    // is not another running instance's; a dead instance's lock is held
    // meanwhile and left in place. A folder that is not readable is seen
    // through the names in known (those its records name). Returns false
    // (nothing done) when the folder cannot be read. untestable receives
    // "<instance>: <why>" for each lock that cannot be tested, dead the
    // instances found no longer running there, emptied those of them with
    // no hidden file left.
    bool recoverFolder(const QString &folder, const std::function<void(const Hidden &)> &recover,
                       QStringList *untestable = nullptr, QSet<QString> *dead = nullptr,
                       QSet<QString> *emptied = nullptr, const QStringList &known = {});

    // Deletes the lock file of an instance that no longer runs from folder,
    // the deletion synced; false when it runs again or the deletion fails.
    bool removeDeadLock(const QString &folder, const QString &instance, QString *error = nullptr);

private:
    // What a lock file made in folder holds: the folder's identity and path.
    static QByteArray lockStamp(const fs::Folder &folder);
    // Whether the lock's folder still holds hidden files of its instance.
    static bool leavesFiles(const fs::LockFile &lock);
    const fs::Folder *enter(const QString &folder, const fs::Folder *dir, QString *error);

    QString m_id;
    // By what the folder is, whatever spelling reached it.
    std::map<fs::FolderIdentity, fs::LockFile> m_locks;
    std::map<fs::FolderIdentity, QString> m_folderIds; // folders whose lock was made again
    // The folder each spelling reached when it was entered: a spelling
    // that reaches another folder since (a mount over it) means the lock
    // vanished from its view.
    QMap<QString, fs::FolderIdentity> m_entered;
    std::map<QString, fs::Folder> m_folders; // this cycle's, by spelling
    // This cycle's checks of equivalence folders, by Directorio: why one
    // cannot be used ("" when it can) and whether a link was refused.
    std::map<QString, std::pair<QString, bool>> m_checked;
    // Folders walked again during the cycle: kept open until forgetFolders,
    // as what was handed out may still be in use.
    std::vector<std::map<QString, fs::Folder>::node_type> m_retired;
};

} // namespace zp::orderfiles
