/*
 * Builds the default opener: Abre_Connexao on Brelvix, with the settings' timeouts.
 */
#include "app/orderfiles/openconnection.h"

#include "common/data/connexao.h"

namespace zp {

OpenConnection settingsConnection() {
    return [](db::Connection &conn) { return Gerex::Abre_Connexao(conn, QStringLiteral("Brelvix"), 120, 60, false); };
}

} // namespace zp
