#pragma once
// Names placed into SQL text must be plain identifiers: a letter or "_",
// then letters, digits or "_", at most 128 characters.

#include <QString>

namespace zp::db {

bool isIdentifier(const QString &name);

// Returns the name, or throws zp::Error (invalid argument) when it is not a
// plain identifier.
const QString &checkedIdentifier(const QString &name);

} // namespace zp::db
