#pragma once
// The edit rules of an equivalence's fields, without a window: what a box's
// text becomes when the focus leaves it, and the folder a save makes.

#include "network/equivalencekind.h"

#include <QString>

namespace zp::network {

// The boxes that carry a rule.
enum class EquivalenceField { CodigoBVX, Directorio, NomeFicheiro, NomeFicheiro_Extensao };

// The text the box holds once its rule has run.
QString applyFieldRule(const EquivalenceKind &kind, EquivalenceField field, const QString &text);

namespace fieldrules {
// Trimmed and left-filled with "0" to 4 characters; letters stay.
QString codigo(const QString &text);
// A closing "/" appended to a non-blank folder that does not end with one.
QString directorio(const QString &text);
// The folder the closing separator ends: the text less that separator.
QString folderToCreate(const QString &directorio);
} // namespace fieldrules

// Why the file controller would refuse the folder, in the words shown to the
// user; "" for a blank folder or one it takes (an absolute path).
QString folderRefusal(const QString &directorio);

// Makes the saved row's folder, one level only. An existing folder, a blank
// one, one the controller refuses (nothing is made), or a refusal of the
// system (logged) is passed over; true when the folder exists.
bool createEquivalenceFolder(const QString &directorio);

} // namespace zp::network
