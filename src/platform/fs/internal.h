#pragma once
// Helpers shared by the parts of the file layer; not for callers outside it.

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <sys/types.h>

struct stat;

namespace zp::fs {
class Faults;
class Folder;
} // namespace zp::fs

namespace zp::fs::detail {

Q_DECLARE_LOGGING_CATEGORY(zpFiles)

// The faults installed by ScopedFaults, or nullptr.
Faults *faults();

// The system's text for errno value err (thread-safe).
QString systemError(int err);

inline void setError(QString *error, const QString &why) {
    if (error)
        *error = why;
}

// The text of a fault the seam injected.
QString injected();

// Writes size bytes of data through fd, retrying after a signal; the bytes
// written (size on success; *error set otherwise).
qint64 writeFully(int fd, const char *data, qint64 size, QString *error);

// Writes size bytes of data through fd as far as the seam's write limit for
// path allows, before bytes of the file being already written: the bytes
// written (size on success; *error set otherwise, the injected fault's text
// where the limit cut the write).
qint64 writeLimited(int fd, const QString &path, const char *data, qint64 size, qint64 before, QString *error);

// The name cut to at most bytes bytes of its file-system form, at the start
// of a character.
QString cutToBytes(const QString &name, qsizetype bytes);

// A file-system name read as text: UTF-8, a byte that is not UTF-8 as
// U+FFFD, and a leading byte-order mark kept as U+FEFF (QFile::decodeName
// drops it, and the text would be another name's).
QString nameText(const QByteArray &name);

// The length of the one whole UTF-8 character that starts at name[at] (1 for
// an ASCII byte), *character set to it; 0 where the bytes there are not one.
qsizetype utf8CharacterAt(const QByteArray &name, qsizetype at, QString *character);

// Six random letters and digits for a temporary name.
QString randomSuffix();

// Creates a new file in folder, exclusively and never through a link, opened
// with access (O_WRONLY or O_RDWR) and made with mode: named prefix + suffix,
// or with random set prefix + six random characters + suffix, another
// tried while the name is taken. Asks the seam first. The descriptor and
// name, or -1 with *error set.
int createExclusive(const Folder &folder, const QString &prefix, const QString &suffix, bool random, int access,
                    mode_t mode, QString &name, QString *error);

// The names in the folder open at dir ("." and ".." aside), as the file
// system holds them; false with *error when it cannot be listed.
bool listNames(int dir, QList<QByteArray> &names, QString *error);

// True (with *error set) when the seam fails a sync of path.
bool faultSync(const QString &path, QString *error);

// Syncs the open descriptor fd of path through the seam; false with *error
// set when it is not open, the seam fails it or fsync does.
bool syncDescriptor(int fd, const QString &path, const QString &notOpen, QString *error);

// Others may add or replace entries: writable by others, or by a group that
// is not the user's own.
bool othersCanWrite(const struct stat &folder);

// Logs a refused write and sets *error; returns why.
QString refuse(QString *error, const QString &why);

// The folder part and the name part of path ("/" for a file at the root).
QString folderPart(const QString &path);
QString namePart(const QString &path);

} // namespace zp::fs::detail
