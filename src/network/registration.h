#pragma once
// Hands the network windows and the start-up seeding to the main window's menu hooks.

namespace zp::network {

// Registers the seeding routine and the factories of the entity and
// equivalence windows with the shell; called once by main() before the
// main window opens.
void registerWindows();

} // namespace zp::network
