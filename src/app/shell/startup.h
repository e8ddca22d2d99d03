#pragma once
// The main window's start-up steps that touch the database, run without a
// window: network tables on an embedded database, schema upgrade, the
// demonstration (default database only), the default equivalences, and the
// automatic start setting. Every step logs its failure and lets the next run.

namespace zp::shell::startup {

// Opens a connection to Brelvix (120 s, 60 s, error dialog shown); when it
// opens, creates the network's tables where missing, upgrades the schema,
// seeds the demonstration when it is pending, closes it; then runs the
// registered default-equivalence seeding. Returns whether the connection
// opened (the seeding runs only then).
bool upgradeAndSeed();

// True when ArranqueAutomatico of the first ParamGeral row is exactly "S".
bool automaticControllerStart();

} // namespace zp::shell::startup
