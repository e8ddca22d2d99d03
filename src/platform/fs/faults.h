#pragma once
// The fault seam of the file layer: every creation, write, sync, rename and
// removal asks the installed Faults first, so tests make any of them fail
// without root, and are told what went through.

#include <QByteArray>
#include <QString>

namespace zp::fs {

// Faults injected into the file operations (tests only). Each method is
// asked before the real operation; true or a limit makes it fail as the
// system would.
class Faults {
public:
    virtual ~Faults() = default;
    // A new file at path cannot be created (errno EACCES).
    virtual bool failCreate(const QString &path) {
        (void)path;
        return false;
    }
    // Bytes a write to path may still write before failing; -1: no limit.
    virtual qint64 writeLimit(const QString &path) {
        (void)path;
        return -1;
    }
    virtual bool failSync(const QString &path) {
        (void)path;
        return false;
    }
    virtual bool failRename(const QString &from, const QString &to) {
        (void)from;
        (void)to;
        return false;
    }
    virtual bool failRemove(const QString &path) {
        (void)path;
        return false;
    }
    virtual bool failRead(const QString &path) {
        (void)path;
        return false;
    }
    // Called just before a private temporary is renamed into place (a test
    // may swap the file at from here, as another user could).
    virtual void beforeReplace(const QString &from, const QString &to) {
        (void)from;
        (void)to;
    }
    // True to refuse renameat2's RENAME_NOREPLACE as NFS does (the hard-link
    // fallback runs); linked is told between the link and the unlink.
    virtual bool refuseNoReplace() { return false; }
    // Opening a lock file fails (errno EACCES), as for another user's file.
    virtual bool failLockOpen(const QString &path) {
        (void)path;
        return false;
    }
    // The file at path is taken as another user's (a test that cannot
    // give it away).
    virtual bool ownedByAnother(const QString &path) {
        (void)path;
        return false;
    }
    // The folder at path cannot be opened to be read (errno EACCES), as a
    // drop box the user may write but not read.
    virtual bool folderUnreadable(const QString &path) {
        (void)path;
        return false;
    }

    // Told after each operation went through (a record of what the file
    // system was asked; tests replay it as a power cut would leave it).
    virtual void wrote(const QString &path, const QByteArray &bytes) {
        (void)path;
        (void)bytes;
    }
    virtual void syncedFile(const QString &path) { (void)path; }
    virtual void syncedData(const QString &folder) { (void)folder; }
    virtual void syncedFolder(const QString &folder) { (void)folder; }
    virtual void renamed(const QString &from, const QString &to) {
        (void)from;
        (void)to;
    }
    virtual void linked(const QString &from, const QString &to) {
        (void)from;
        (void)to;
    }
    virtual void removed(const QString &path) { (void)path; }
    // Told each time a folder's path is walked from the root (Folder::open).
    virtual void walked(const QString &path) { (void)path; }
};

// A plan of faults for paths holding a text: a creation that fails, a write
// that fails after N bytes, a failing sync, rename or removal.
class FaultPlan : public Faults {
public:
    QString pathContains; // empty: every path
    bool createFails = false;
    qint64 failAfterBytes = -1;
    bool syncFails = false;
    bool renameFails = false; // when from or to matches
    bool removeFails = false;
    bool readFails = false;
    bool noReplaceRefused = false; // every rename through the hard-link fallback
    bool lockOpenFails = false;
    int hits = 0; // faults injected

    bool failCreate(const QString &path) override;
    qint64 writeLimit(const QString &path) override;
    bool failSync(const QString &path) override;
    bool failRename(const QString &from, const QString &to) override;
    bool failRemove(const QString &path) override;
    bool failRead(const QString &path) override;
    bool refuseNoReplace() override { return noReplaceRefused; }
    bool failLockOpen(const QString &path) override;

private:
    bool matches(const QString &path) const;
};

// Installs faults for the object's lifetime (one at a time).
class ScopedFaults {
public:
    explicit ScopedFaults(Faults &faults);
    ~ScopedFaults();
    ScopedFaults(const ScopedFaults &) = delete;
    ScopedFaults &operator=(const ScopedFaults &) = delete;

private:
    Faults *m_previous;
};

} // namespace zp::fs
