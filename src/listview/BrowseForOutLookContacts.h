#pragma once
// The contact picker as the rest of the program calls it.

#include <QString>

namespace zp::Tessun {

// Opens a fresh contact picker on the address book of the setting
// [Contactos] Origem and returns the ticked contacts' addresses joined with
// ", ", or "" when the picker is cancelled or the book cannot be read. The
// window is gone before the call returns.
QString BrowseForOutLookContacts();

} // namespace zp::Tessun
