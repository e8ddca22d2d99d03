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

#include "platform/fs/files.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

namespace zp::orderfiles {

class ControllerInstance {
public:
    ControllerInstance();
    // Releases its locks and removes its lock files.
    ~ControllerInstance();
    ControllerInstance(const ControllerInstance &) = delete;
    ControllerInstance &operator=(const ControllerInstance &) = delete;

    const QString &id() const { return m_id; }

    // Holds this instance's lock in folder (made again when a clean-up
    // removed it); false when it cannot, *error saying why. Call before
    // writing a hidden file there.
    bool enter(const QString &folder, QString *error = nullptr);

    QString temporaryPrefix() const;
    static QString suffix() { return QStringLiteral(".zpc"); }
    QString readyName(qint64 key) const;
    // A new send name (random: the supplier file's name is recorded).
    QString sendName() const;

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
    };
    // Reads a hidden name of ours; false for any other name.
    static bool parse(const QString &folder, const QString &fileName, Hidden &out);

    // True while this instance holds the first lock it made in folder in
    // this run (not one made again after a clean-up or a folder swapped
    // under it): the folder is still the one it has written in since.
    bool holdsFirstLock(const QString &folder) const;

    // How another instance's lock in folder tests now.
    fs::LockFile::Result testLock(const QString &folder, const QString &instance, QString *error = nullptr) const;

    // Calls recover for each hidden file (lock files aside) in folder that
    // is not another running instance's. A dead instance's lock is held
    // meanwhile and removed with it once none of its files is left. Returns
    // false (nothing done) when the folder cannot be read. untestable
    // receives "<instance>: <why>" for each lock that cannot be tested, dead
    // the instances found no longer running there.
    bool recoverFolder(const QString &folder, const std::function<void(const Hidden &)> &recover,
                       QStringList *untestable = nullptr, QSet<QString> *dead = nullptr);

private:
    QString lockPath(const QString &folder, const QString &instance) const;

    QString m_id;
    std::map<QString, fs::LockFile> m_locks;
    QSet<QString> m_relocked; // folders whose lock was made again
};

} // namespace zp::orderfiles
