#pragma once
// Files made, moved and removed inside a folder opened through the checked
// walk (Folder): every step is relative to the open folder, never goes
// through a link at a name, and asks the fault seam with the file's path.
// The file controller's order files, hidden files and lock files go through
// here.

#include "platform/fs/links.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace zp::fs {

// Writes bytes into a new file <prefix><random><suffix> of folder (the prefix
// should start with "." so no order-file pattern lists it), made exclusively,
// never through a link, made with 0666 so it gets what a new file gets there
// (the folder's default access list, else the umask's mode), not synced.
// Returns its name, or "" (nothing left behind) on failure.
QString createIn(const Folder &folder, const QString &prefix, const QString &suffix, const QByteArray &bytes,
                 QString *error = nullptr);

// Renames from to to inside folder, unless something of that name is already
// there (a file still waiting for its reader is never replaced); from stays on
// failure. Where the file system cannot rename without replacing (NFS), a hard
// link and an unlink of from do it: a stop between the two leaves both names
// on one file (sameFileIn tells).
bool renameIn(const Folder &folder, const QString &from, const QString &to, QString *error = nullptr);

// Removes the name from folder (a link itself, never what it leads to); true
// when it is gone, also when it was not there.
bool removeIn(const Folder &folder, const QString &name, QString *error = nullptr);

// True when something (a link too) stands at name in folder.
bool existsIn(const Folder &folder, const QString &name);

// How many names the regular file at name has (0 for anything else).
unsigned linkCountIn(const Folder &folder, const QString &name);

// True when both names hold one file (a hard link), or two regular files
// holding the same bytes.
bool sameFileIn(const Folder &folder, const QString &a, const QString &b);

// Syncs the data of the named files of folder: every file written on its
// file system at once, or, where the folder is not readable (a drop box
// gives no descriptor to sync its file system through), each of them on a
// descriptor of its own.
bool syncDataIn(const Folder &folder, const QStringList &names, QString *error = nullptr);

// The names in folder ("." and ".." aside); false with *error when it cannot
// be listed. A name is text only where its text gives its bytes back (UTF-8,
// a leading byte-order mark as U+FEFF):
// every name listed is the name of the file read, renamed or removed under
// it. The others are left out, their bytes in *undecodable.
bool namesIn(const Folder &folder, QStringList &names, QString *error = nullptr,
             QList<QByteArray> *undecodable = nullptr);

// A file or folder name for a log line (the program's and the window's), so
// no name can forge a line, drive the terminal or reorder the text around it:
// UTF-8 characters as they are; every byte that is not UTF-8, a C0 control and
// DEL as \xHH; the C1 controls, U+2028, U+2029 and the bidirectional controls
// as \u{9B}, \u{202E}; a backslash as "\\\\", so a name spelled like an escape
// cannot read as one. Every name a log line carries goes through here.
QString escapedName(const QByteArray &name);
// The same for a name held as text (its UTF-8 bytes).
QString escapedName(const QString &name);

} // namespace zp::fs
