#pragma once
// Which waiting file comes first: names matched against a wildcard pattern as
// the network's Windows machines match them.

#include <QString>
#include <QStringList>

namespace zp::fs {

class Folder;

// True when name matches a wildcard pattern ("*" any run, "?" one character,
// every other character itself), ignoring case. As on the network's Windows
// machines, a pattern ending in "." or ".*" also matches a name without any
// ".": "NOTA." matches NOTA, "*.*" matches every name.
bool matchesWildcard(const QString &name, const QString &pattern);

// The regular files (no folder, symbolic link or hidden file) of the folder
// of directorio whose names match pattern, in name order ignoring case;
// empty when there is none or the pattern holds a path separator.
QStringList matchingFiles(const QString &directorio, const QString &pattern);

// The same in an open folder (a link at a name is never listed).
QStringList matchingFiles(const Folder &folder, const QString &pattern);

// The first of matchingFiles, or "".
QString firstMatchingFile(const QString &directorio, const QString &pattern);

} // namespace zp::fs
