#pragma once
// How the order-file operations and the controller cycle open each of their
// connections: normally Abre_Connexao on the connection settings; tests give
// an opener that fails or drops the connection at a chosen step.

#include <functional>

namespace zp::db {
class Connection;
} // namespace zp::db

namespace zp {

// Opens conn on Brelvix; false when it cannot be opened (the failure has
// been reported by whoever opened it).
using OpenConnection = std::function<bool(db::Connection &conn)>;

// Abre_Connexao on the connection settings: database Brelvix, 120 s for
// commands, 60 s to connect, its error dialog shown on failure.
OpenConnection settingsConnection();

} // namespace zp
