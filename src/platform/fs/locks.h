#pragma once
// An advisory lock on a file.

#include <QString>

namespace zp::fs {

class Folder;

// An advisory lock (flock) on a file, held while the object holds it. Two
// objects conflict even inside one process; the lock goes with the process.
// The file is opened relative to its folder, opened through the checked walk
// (Folder), never through a link.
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
    // The same for name in an open folder; a file it makes gets stamp as its
    // content (not synced: after a power cut it may read empty).
    Result tryLock(const Folder &folder, const QString &name, bool create, const QByteArray &stamp = {});
    bool isLocked() const { return m_fd >= 0; }
    const QString &path() const { return m_path; }
    // Why the last tryLock could not open the file.
    const QString &error() const { return m_error; }
    // True while the path (its folder walked again) still names the locked
    // file (a clean-up may have removed or replaced it, a mount hidden it).
    bool holdsPath() const;
    // The same, relative to the folder as it is open now (no walk): true
    // while its name there still names the locked file.
    bool holdsIn(const Folder &folder) const;
    // Drops the lock (and removes the file first when asked and the path
    // still names it).
    void release(bool removeFile = false);
    // Removes the file while its path still names it, through the fault
    // seam, and drops the lock; false (the lock dropped all the same) when
    // the removal fails.
    bool remove(QString *error = nullptr);

private:
    int m_fd = -1;
    QString m_path;
    QString m_error;
};

} // namespace zp::fs
