#pragma once
// The demonstration seeded on the first run on the default embedded database
// (the data folder's brelvix.db, which scripts/run opens): one
// authorised entity, an active client equivalence and a supplier
// equivalence with folders under the data folder, a few enciphered received
// messages of the handled types, one supplier order file, and automatic start
// of the file controller. Without a pass phrase it stores a demonstration
// one (never a real one) in the per-user settings.

#include <QString>

namespace zp::db {
class Connection;
} // namespace zp::db

namespace zp::shell::demo {

// The program's data folder: $XDG_DATA_HOME/zpontivo (by default
// ~/.local/share/zpontivo).
QString dataFolder();

// The default embedded database: brelvix.db in the data folder.
QString defaultDatabase();

// Called by the login before its test connection: the default embedded
// database ("sqlite:PATH" naming defaultDatabase()) whose file does not
// exist yet is remembered as new. Any other new embedded database gets the
// network's tables and nothing else.
void noteLoginServer(const QString &server);

// True when the server of the connection settings was noted as new and has
// not been seeded yet.
bool pending();

// Forgets a noted server (tests).
void reset();

// A fresh demonstration pass phrase: 17 random letters and digits, so no
// phrase is ever written in the program or published with it.
QString newDemonstrationPassPhrase();

// Seeds the demonstration on an open connection whose schema exists, under
// folder (the data folder when empty). Returns false, leaving what was
// written, when a step fails. Clears pending().
bool seed(db::Connection &conn, const QString &folder = QString());

} // namespace zp::shell::demo
