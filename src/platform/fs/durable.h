#pragma once
// Durable writing: a file another program may read appears whole or not at
// all, and survives a power cut once the write returns.

#include "platform/fs/privatefile.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace zp::fs {

// Writes bytes as the file at path, whole or not at all: a hidden temporary
// file in the same folder, synced, renamed to path without replacing what is
// there, and the folder synced; once this returns true the file survives a
// power cut. The file gets what a new file gets in its folder
// (newFileAccess). On failure nothing is left behind and *error says why.
bool writeFileDurably(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// The mode a new file gets: 0666 less the process's umask, read from the
// process's record in /proc; where /proc cannot be read, set and set back
// under a lock (meanwhile another thread's new file gets no access at all).
// It knows nothing of a folder's default access list: the writes here take
// newFileAccess instead.
unsigned defaultFileMode();

// What the kernel gives a file made with mode 0666 in a folder: where the
// folder has a default access list, that list's answer (the umask ignored),
// else 0666 less the umask and no list.
struct NewFileAccess {
    unsigned mode = 0; // the permission bits
    QByteArray list;   // its access list as the kernel keeps it; "" for none
};

// Reads what a new file named like name gets in folder from an empty file
// made there with 0666 and removed at once (so the umask is read without
// /proc and left as it is). False with *error when it cannot be made.
bool newFileAccess(const Folder &folder, const QString &name, NewFileAccess &access, QString *error = nullptr);

// A file written whole or not at all, for every writer that replaces a file
// (PDF, XML, restored and exported files): a QIODevice, so QPdfWriter,
// QXmlStreamWriter and plain writes all use it.
//
// open() follows the user's own links at the target as far as they go (a link
// plantedLinkProblem refuses is refused), opens the final folder with the
// links on its path checked (Folder), and creates a private temporary
// (<folder>/.<name>.<random>.tmp) there. commit() writes what is buffered,
// gives the temporary the permission bits, the group and the access list of
// the user's own file it replaces (never set-user-ID, set-group-ID or
// sticky; where the group or the list cannot be given, no list, others no
// more than a new file's mode gives, and the group no more than that nor
// than the replaced file gave others), else what a new file gets there
// (newFileAccess), also over another user's file; syncs it, renames it into
// place and syncs the folder, every step through the fault seam. Until the
// rename the earlier file is untouched; anything that fails before it leaves
// the earlier file as it was and no temporary. A folder sync that fails after
// the rename is reported as a failure, the new file whole in place; a folder
// the user may not read cannot be synced, and the write is done (see
// Folder::sync). Without commit() the temporary goes with the object. A
// refusal is logged; errorString() or *error says why.
class SaveFile : public QIODevice {
public:
    explicit SaveFile(const QString &target, QObject *parent = nullptr);
    ~SaveFile() override;

    // The target as given.
    const QString &fileName() const { return m_target; }
    // Only WriteOnly (with Truncate or not) is accepted.
    bool open(OpenMode mode) override;
    bool isSequential() const override { return true; }
    // Closes the device; the temporary stays for commit().
    void close() override;

    // For a library that opens its output by name: the name to give it, under
    // which it writes the temporary itself (PrivateFile::descriptorName), ""
    // with *error unless open and /proc is mounted. Once the library has
    // closed it, adoptWritten() takes its bytes as written, before commit().
    QString writerName(QString *error = nullptr) const { return m_file.descriptorName(error); }
    bool adoptWritten(QString *error = nullptr);

    bool commit(QString *error = nullptr);
    // Drops what was written; the earlier file stays.
    void cancelWriting();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool flushBuffer();
    bool fail(const QString &why, QString *error = nullptr);

    QString m_target;
    QString m_final; // the target once the user's links are followed
    PrivateFile m_file;
    QByteArray m_buffer;
    bool m_failed = false;
};

} // namespace zp::fs
