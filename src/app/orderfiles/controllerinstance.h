#pragma once
// One running file controller as the order folders see it: an instance id,
// the advisory lock it holds in each folder it writes to, and the hidden
// names of the files it has in flight there. Two controllers may share one
// database and one set of folders; each recovers only its own hidden files
// and those of instances that no longer run (their lock is free).
//
// Hidden names (a leading "." keeps them out of every wildcard search):
//   .zpc.<id>.lock                 locked while the instance runs
//   .zpc.<id>.tmp.<random>.tmp     a client file being written
//   .zpc.<id>.ready.<key>.<name>   a whole, synced client file for message
//                                  <key> (NumRegisto), to become <name>
//   .zpc.<id>.send.<name>          supplier file <name> while it is sent

#include "platform/fs/files.h"

#include <QString>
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

    // Holds this instance's lock in folder (made once); false when it
    // cannot, *error saying why. Call before writing a hidden file there.
    bool enter(const QString &folder, QString *error = nullptr);

    QString temporaryPrefix() const;
    QString readyName(qint64 key, const QString &name) const;
    QString sendName(const QString &name) const;

    struct Hidden {
        enum Kind { Lock, Temporary, Ready, Send };
        QString instance;
        Kind kind = Lock;
        qint64 key = 0; // Ready: the message's NumRegisto
        QString name;   // Ready, Send: the visible name
        QString path;   // the hidden file itself
    };
    // Reads a hidden name of ours; false for any other name.
    static bool parse(const QString &folder, const QString &fileName, Hidden &out);

    // Calls recover for each hidden file (lock files aside) in folder that
    // belongs to this instance or to one that no longer runs. A dead
    // instance's lock is held meanwhile and removed with it once none of its
    // files is left.
    void recoverFolder(const QString &folder, const std::function<void(const Hidden &)> &recover);

private:
    QString lockPath(const QString &folder, const QString &instance) const;

    QString m_id;
    std::map<QString, fs::LockFile> m_locks;
};

} // namespace zp::orderfiles
