#pragma once
// Hooks through which the main window reaches code of libraries linked above
// zp_app (the network windows and the default-equivalence seeding).
//
// The library that owns such code registers it once, before the main window
// is created (the executable calls zp::network::registerWindows() from
// src/network/registration.h). The main window looks the hooks up when it
// needs them: without a seeding hook the start-up skips that step; a menu
// entry whose window has no factory is disabled.
//
// Everything runs on the user-interface thread; no locking.

#include <QString>

#include <functional>

class QWidget;

namespace zp::menuhooks {

// Names under which the three maintenance windows are registered.
inline constexpr const char *kEntidadeBVX = "frmEntidadeBVX";
inline constexpr const char *kEquivalenciaClientesBVX = "frmEquivalenciaClientesBVX";
inline constexpr const char *kEquivalenciaFornecedoresBVX = "frmEquivalenciaFornecedoresBVX";

// Runs BVX::Lista_de_EntidadesBVX (inserts the default inactive equivalences).
// It opens and closes its own connection and must not throw.
using SeedFunction = std::function<void()>;

// Creates a new, unparented instance of a window. The main window wraps the
// widget in an MDI sub-window (which takes ownership), shows it, and keeps
// one instance at a time: a second menu choice while it is open brings the
// same window to the front. The widget should close itself (close()) when the
// user is done with it; the main window deletes it on close.
using WindowFactory = std::function<QWidget *()>;

void setSeeding(SeedFunction seed);
const SeedFunction &seeding(); // empty when nothing is registered

void registerWindow(const QString &name, WindowFactory factory);
WindowFactory windowFactory(const QString &name); // empty when not registered

// Forgets every registration (tests).
void clear();

} // namespace zp::menuhooks
