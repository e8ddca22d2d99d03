#pragma once
// The folders of order text files: where a file may be written, which waiting
// file comes first, and writing a file whole or not at all.
//
// Folder and file names come from the database. A file is only ever written
// or looked for directly inside its folder: a name holding a path separator,
// or "." / "..", is refused.

#include <QByteArray>
#include <QList>
#include <QString>

namespace zp::orderfiles {

// The folder of a Directorio value: its closing separators ("\" as the
// network's Windows tools write it, or "/") dropped. "" for a blank value.
QString folderOf(const QString &directorio);

// True when name is a plain file name: not empty, not "." or "..", and without
// "/", "\" or a NUL character.
bool isPlainFileName(const QString &name);

// The path of name directly inside the folder of directorio, or "" when the
// folder is blank or the name is not plain.
QString pathInFolder(const QString &directorio, const QString &name);

// True when name matches a wildcard pattern ("*" any run, "?" one character,
// every other character itself), ignoring case. As on the network's Windows
// machines, a pattern ending in "." or ".*" also matches a name without any
// ".": "NOTA." matches NOTA, "*.*" matches every name.
bool matchesWildcard(const QString &name, const QString &pattern);

// The first regular file (no folder, symbolic link or hidden file) of the
// folder of directorio whose name matches pattern, in name order ignoring
// case; "" when there is none or the pattern holds a path separator.
QString firstMatchingFile(const QString &directorio, const QString &pattern);

// Writes bytes as the file at path, whole or not at all: into a hidden
// temporary file in the same folder (".name.XXXXXX.tmp"), synced to disk,
// renamed to path, and the folder synced, so once this returns true the
// file survives a power cut. Anything already at path (an order its reader
// has not taken yet, a link) is never replaced: the write fails. On failure
// nothing is left behind and *error (when given) says why.
bool writeFileDurably(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Syncs a folder, so that the renames done in it survive a power cut.
bool syncFolder(const QString &folder, QString *error = nullptr);

// Several files written as writeFileDurably writes one, with one sync of
// their data and one of each folder for the whole batch instead of two per
// file. Until commit() they exist only under their hidden temporary names;
// whatever is not placed is removed, also when the batch is dropped.
class FileBatch {
public:
    FileBatch() = default;
    ~FileBatch();
    FileBatch(const FileBatch &) = delete;
    FileBatch &operator=(const FileBatch &) = delete;

    // Writes bytes under a hidden temporary name next to path. Returns the
    // file's index in the batch, or -1 (nothing left behind) on failure.
    int add(const QString &path, const QByteArray &bytes, QString *error = nullptr);
    // Syncs the files' data, renames each to its path in the order added
    // (never replacing what is there, so of two files for one path only the
    // first is placed),
    // syncs their folders and empties the batch. Per index: true when that
    // file is in place and survives a power cut.
    QList<bool> commit();
    int size() const { return int(m_entries.size()); }

private:
    struct Entry {
        QString path;
        QString temporary;
        bool placed = false;
    };
    QList<Entry> m_entries;
};

} // namespace zp::orderfiles
