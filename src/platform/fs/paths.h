#pragma once
// Where a file may go: a Directorio value's folder, and a plain name directly
// inside it.

#include <QString>

namespace zp::fs {

class Folder;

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
// missing, not a folder, a link on its path the checked walk (Folder)
// refuses (*refused set: "cannot be used"), or not writable. When it can,
// *opened (if given) receives the folder as the walk opened it.
QString folderProblem(const QString &directorio, bool *refused = nullptr, Folder *opened = nullptr);

// The folder of a file's path (made absolute; "/" for a file at the root),
// and the file's name in it.
QString folderPartOf(const QString &path);
QString namePartOf(const QString &path);

} // namespace zp::fs
