#pragma once
// Private files: our own files and folders, written and read only through the
// descriptors they were made with.

#include "platform/fs/links.h"

#include <QByteArray>
#include <QString>

namespace zp::fs {

// A file of our own, written and read back only through the descriptor it was
// created with, so a link or file another user puts at its name later is
// never written through. Created exclusively (never an existing name, never
// through a link), mode 0600, in its folder opened once with the links on its
// path checked (Folder). An object that still holds a temporary when it goes
// removes it, provided the name still holds our file.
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
    // The descriptor the file was made or opened with; -1 when not open.
    int descriptor() const { return m_fd; }
    const QString &path() const { return m_path; }
    // The folder the file was made in.
    const Folder &folder() const { return m_folder; }
    qint64 size() const { return m_written; }

    // Appends bytes; a failed or cut write leaves the file as far as it got.
    bool write(const char *data, qint64 size, QString *error = nullptr);
    bool write(const QByteArray &bytes, QString *error = nullptr) {
        return write(bytes.constData(), bytes.size(), error);
    }
    // Gives the file the mode bits (the target's own when replacing one).
    bool setMode(unsigned mode, QString *error = nullptr);
    bool sync(QString *error = nullptr);
    // A name under which a library that opens its output by name writes this
    // very file: the process's own link to the descriptor (/proc/self/fd/N),
    // which no other user can point elsewhere and which stays on this file
    // whatever is done to its name meanwhile. "" with *error when not open,
    // or when the name does not lead to the file (no /proc mounted).
    QString descriptorName(QString *error = nullptr) const;
    // Takes what was written through descriptorName() as written: size()
    // becomes the file's size, later writes append, and the fault seam's
    // write limit holds as for write() (the file cut there, and false).
    bool adoptWritten(QString *error = nullptr);
    // Opens an existing regular file of ours for reading, never through a link;
    // anything else at the name (a FIFO, a device) is refused without waiting.
    bool openForReading(const QString &path, QString *error = nullptr);
    // The whole file, read from its start through its descriptor.
    bool readAll(QByteArray &bytes, QString *error = nullptr) const;

    // Puts the temporary in place of target, a name in the temporary's own
    // folder (replacing it; a link there is replaced, not followed): synced first,
    // renamed only while its name still holds this file, then target checked
    // to be this file, and the folder synced. On failure target is as it was
    // (unless another user swapped it meanwhile: then this says so) and the
    // temporary is gone.
    bool replace(const QString &target, QString *error = nullptr);

    // Closes the descriptor; a temporary is removed.
    void close();

private:
    // A new file named prefix, or with random prefix + random letters + ".tmp".
    bool openNew(const QString &prefix, bool random, QString *error);
    bool nameHoldsThisFile(const QString &name) const;
    void removeTemporary();

    Folder m_folder;
    QString m_name; // the file's name in m_folder
    int m_fd = -1;
    QString m_path;
    qint64 m_written = 0;
    bool m_temporary = false;
};

// Makes a new private folder (0700) inside parent, named prefix + random; its
// path or "" (with *error) on failure.
QString makePrivateFolder(const QString &parent, const QString &prefix, QString *error = nullptr);

} // namespace zp::fs
