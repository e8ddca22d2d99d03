#pragma once
// Files that other programs read and write: where a file may go, which waiting
// file comes first, writing a file whole or not at all, reading one with
// bounded memory, and an advisory lock. Order files, stored documents, the
// item log and the exports all go through here. QtCore only.
//
// Invariants a change must keep:
// - a file is only ever written or looked for directly inside its folder: a
//   name holding a path separator, or "." / "..", is refused;
// - a file another program may be reading appears whole or not at all: it is
//   written under a hidden temporary name (a leading "."), synced, renamed
//   into place without replacing anything, and its folder synced;
// - every write, sync, rename and removal passes the fault seam (Faults), so
//   tests make any of them fail without root;
// - a write never follows a symbolic link another user may have planted
//   (openSaveFile, used by every QSaveFile writer).

#include <QByteArray>
#include <QString>
#include <QStringList>

class QSaveFile;

namespace zp::fs {

// ---------------------------------------------------------------- containment

// The folder of a Directorio value: its closing separators ("\" as the
// network's Windows tools write it, or "/") dropped. "" for a blank value.
QString folderOf(const QString &directorio);

// True when name is a plain file name: not empty, not "." or "..", and without
// "/", "\" or a NUL character.
bool isPlainFileName(const QString &name);

// The path of name directly inside the folder of directorio, or "" when the
// folder is blank or the name is not plain.
QString pathInFolder(const QString &directorio, const QString &name);

// How a Directorio value is written. Only an absolute folder is ever used:
// a Windows form (a drive letter or "\" inside) or a relative one would be
// read against the program's working folder.
enum class FolderForm { Blank, WindowsForm, Relative, Absolute };
FolderForm folderForm(const QString &directorio);

// Why the folder of directorio cannot take new files, or "" when it can:
// blank, in Windows form (a drive letter or "\" inside), not absolute,
// missing, not a folder, or not writable.
QString folderProblem(const QString &directorio);

// ------------------------------------------------------------------ wildcards

// True when name matches a wildcard pattern ("*" any run, "?" one character,
// every other character itself), ignoring case. As on the network's Windows
// machines, a pattern ending in "." or ".*" also matches a name without any
// ".": "NOTA." matches NOTA, "*.*" matches every name.
bool matchesWildcard(const QString &name, const QString &pattern);

// The regular files (no folder, symbolic link or hidden file) of the folder
// of directorio whose names match pattern, in name order ignoring case;
// empty when there is none or the pattern holds a path separator.
QStringList matchingFiles(const QString &directorio, const QString &pattern);

// The first of matchingFiles, or "".
QString firstMatchingFile(const QString &directorio, const QString &pattern);

// ------------------------------------------------------------ durable writing

// Writes bytes into a new file folder/<prefix><random><suffix> (the prefix
// should start with "." so no order-file pattern lists it), synced when
// asked. Returns its path, or "" (nothing left behind) on failure.
QString writeTemporary(const QString &folder, const QString &prefix, const QByteArray &bytes, bool sync,
                       QString *error = nullptr, const QString &suffix = QStringLiteral(".tmp"));

// Moves from to to, unless something of that name is already there (a file
// still waiting for its reader is never replaced). from stays on failure.
// Where the file system cannot rename without replacing (NFS), a hard link
// and an unlink of from do it: a stop between the two leaves both names on
// one file (sameFile tells).
bool renameNoReplace(const QString &from, const QString &to, QString *error = nullptr);

// True when both paths name one file (one inode: a hard link), or two
// regular files holding the same bytes.
bool sameFile(const QString &a, const QString &b);

// Syncs the data of every file written on the folder's file system.
bool syncData(const QString &folder, QString *error = nullptr);

// Syncs a folder, so that the renames done in it survive a power cut.
bool syncFolder(const QString &folder, QString *error = nullptr);

// Removes a file (true when it is gone, also when it was not there).
bool removeFile(const QString &path, QString *error = nullptr);

// Writes bytes as the file at path, whole or not at all: a hidden temporary
// file in the same folder, synced, renamed to path without replacing what is
// there, and the folder synced; once this returns true the file survives a
// power cut. On failure nothing is left behind and *error says why.
bool writeFileDurably(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Commits a QSaveFile after flushing what it still buffers: QSaveFile's own
// commit misses a failed write of its last buffered bytes and would replace
// the target with a cut file. On failure the target is untouched, the
// temporary is gone and *error says why.
bool commitSaveFile(QSaveFile &file, QString *error = nullptr);

// ------------------------------------------------------------- planted links

// Why writing at path could follow a link another user planted, or "" when
// it cannot: path, or a link it leads through, is a symbolic link owned by
// another user, or any symbolic link in a folder that others can write
// (others, or a group other than the user's own). The user's own links in the
// user's own folders are followed.
QString plantedLinkProblem(const QString &path);

// Opens a QSaveFile for writing unless its target is such a link: checked
// before opening, and after it that the file is written in the target's own
// folder (QSaveFile follows links itself). A refusal is logged; on failure
// nothing can be committed (the target stays as it was) and *error says why.
bool openSaveFile(QSaveFile &file, QString *error = nullptr);
// -------------------------------------------------------------- private files

// A file of our own, written and read back only through the descriptor it was
// created with, so a link or file another user puts at its name later is
// never written through. Created exclusively (never an existing name, never
// through a link), mode 0600. An object that still holds a temporary when it
// goes removes it, provided the name still holds our file.
class PrivateFile {
public:
    PrivateFile() = default;
    ~PrivateFile();
    PrivateFile(const PrivateFile &) = delete;
    PrivateFile &operator=(const PrivateFile &) = delete;

    // Creates path itself; kept when the object goes.
    bool create(const QString &path, QString *error = nullptr);
    // Creates a hidden temporary beside target (<folder>/.<name>.<random>.tmp),
    // removed when the object goes unless replace() put it into place.
    bool createBeside(const QString &target, QString *error = nullptr);

    bool isOpen() const { return m_fd >= 0; }
    const QString &path() const { return m_path; }
    qint64 size() const { return m_written; }

    // Appends bytes; a failed or cut write leaves the file as far as it got.
    bool write(const char *data, qint64 size, QString *error = nullptr);
    bool write(const QByteArray &bytes, QString *error = nullptr) {
        return write(bytes.constData(), bytes.size(), error);
    }
    // Gives the file the mode bits (the target's own when replacing one).
    bool setMode(unsigned mode, QString *error = nullptr);
    bool sync(QString *error = nullptr);
    // Appends the whole of source (read from its start through its descriptor).
    bool writeFrom(const PrivateFile &source, QString *error = nullptr);
    // True when the file holds exactly the bytes of source, both read back
    // through their descriptors.
    bool holdsSameBytes(const PrivateFile &source, QString *error = nullptr) const;
    // Opens an existing regular file of ours for reading, never through a link.
    bool openForReading(const QString &path, QString *error = nullptr);
    // The whole file, read from its start through its descriptor.
    bool readAll(QByteArray &bytes, QString *error = nullptr) const;

    // Puts the temporary in place of target (replacing it): synced first,
    // renamed only while its name still holds this file, then target checked
    // to be this file, and the folder synced. On failure target is as it was
    // (unless another user swapped it meanwhile: then this says so) and the
    // temporary is gone.
    bool replace(const QString &target, QString *error = nullptr);

    // Closes the descriptor; a temporary is removed.
    void close();

private:
    bool openNew(const QString &path, QString *error, int *err = nullptr);
    bool nameHoldsThisFile(const QString &name) const;
    void removeTemporary();

    int m_fd = -1;
    QString m_path;
    qint64 m_written = 0;
    bool m_temporary = false;
};

// Makes a new private folder (0700) inside parent, named prefix + random; its
// path or "" (with *error) on failure.
QString makePrivateFolder(const QString &parent, const QString &prefix, QString *error = nullptr);

// Removes a folder made by makePrivateFolder and the files directly inside
// it, never following a link. True when it is gone.
bool removePrivateFolder(const QString &folder, QString *error = nullptr);

// -------------------------------------------------------------------- reading

enum class ReadResult { Read, TooLarge, Failed };

// Reads the whole file into bytes when it holds at most limit bytes; never
// holds more than limit + 1 bytes of it.
ReadResult readFile(const QString &path, qint64 limit, QByteArray &bytes, QString *error = nullptr);

// ---------------------------------------------------------------------- locks

// An advisory lock (flock) on a file, held while the object holds it. Two
// objects conflict even inside one process; the lock goes with the process.
class LockFile {
public:
    LockFile() = default;
    ~LockFile();
    LockFile(const LockFile &) = delete;
    LockFile &operator=(const LockFile &) = delete;
    LockFile(LockFile &&other) noexcept;
    LockFile &operator=(LockFile &&other) noexcept;

    enum class Result { Locked, Busy, Missing, Failed };
    // Takes the lock without waiting; create: make the file when missing.
    Result tryLock(const QString &path, bool create);
    bool isLocked() const { return m_fd >= 0; }
    const QString &path() const { return m_path; }
    // Why the last tryLock could not open the file.
    const QString &error() const { return m_error; }
    // True while the path still names the locked file (a clean-up may have
    // removed or replaced it).
    bool holdsPath() const;
    // Drops the lock (and removes the file first when asked).
    void release(bool removeFile = false);

private:
    int m_fd = -1;
    QString m_path;
    QString m_error;
};

// ------------------------------------------------------------------ the seam

// Faults injected into the operations above (tests only). Each method is
// asked before the real operation; true or a limit makes it fail as the
// system would.
class Faults {
public:
    virtual ~Faults() = default;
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
};

// A plan of faults for paths holding a text: a write that fails after N
// bytes, a failing sync, rename or removal.
class FaultPlan : public Faults {
public:
    QString pathContains; // empty: every path
    qint64 failAfterBytes = -1;
    bool syncFails = false;
    bool renameFails = false; // when from or to matches
    bool removeFails = false;
    bool readFails = false;
    bool noReplaceRefused = false; // every rename through the hard-link fallback
    bool lockOpenFails = false;
    int hits = 0; // faults injected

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
