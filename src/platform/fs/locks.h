#pragma once
// An advisory lock on a file.

#include <QString>

namespace zp::fs {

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

} // namespace zp::fs
