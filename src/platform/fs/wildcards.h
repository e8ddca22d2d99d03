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

// The regular files (no folder, symbolic link or hidden file) of an open
// folder whose names match pattern, in name order ignoring case; empty when
// there is none or the pattern holds a path separator. Only names that are
// UTF-8 are listed (namesIn); the others that match read by their bytes
// (each byte that is not UTF-8 its Latin-1 character, so "JOS\xC9" matches
// "JOSÉ*") go to *undecodable, escaped (escapedName), for
// the caller to name in its log.
QStringList matchingFiles(const Folder &folder, const QString &pattern, QStringList *undecodable = nullptr);

} // namespace zp::fs
