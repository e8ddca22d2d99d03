/*
 * Registers the network module with the shell: a seeding routine that loads the entity list, and
 * one factory for each of the entity and equivalence windows.
 */
#include "network/registration.h"

#include "app/shell/menuhooks.h"
#include "network/BVX.h"
#include "network/frmEntidadeBVX.h"
#include "network/frmEquivalenciaBVX.h"
#include "platform/core/log.h"

#include <exception>

namespace zp::network {

void registerWindows() {
    // An exception derived from std::exception is logged as ignored and not rethrown, so a failed
    // load does not propagate out of the seeding hook.
    menuhooks::setSeeding([] {
        try {
            BVX::Lista_de_EntidadesBVX();
        } catch (const std::exception &e) {
            log::ignored(zpNetwork, QStringLiteral("Lista_de_EntidadesBVX"), e);
        }
    });
    // Each factory builds a new window every time it is called; the keys are Latin-1 names from
    // menuhooks.
    menuhooks::registerWindow(QString::fromLatin1(menuhooks::kEntidadeBVX), [] { return new frmEntidadeBVX; });
    menuhooks::registerWindow(QString::fromLatin1(menuhooks::kEquivalenciaClientesBVX),
                              [] { return new frmEquivalenciaClientesBVX; });
    menuhooks::registerWindow(QString::fromLatin1(menuhooks::kEquivalenciaFornecedoresBVX),
                              [] { return new frmEquivalenciaFornecedoresBVX; });
}

} // namespace zp::network
