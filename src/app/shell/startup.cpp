/*
 * Runs the database start-up steps, each wrapped so that an Error or standard exception is logged
 * as a warning under the step's name and the next step still runs; exceptions of other types are
 * not caught. The connection lives in an inner block, so it is gone before the registered seeding
 * opens its own.
 */
#include "app/shell/startup.h"

#include "app/schema/schema.h"
#include "app/shell/demoseed.h"
#include "app/shell/menuhooks.h"
#include "common/data/connexao.h"
#include "common/data/lookups.h"
#include "platform/core/log.h"
#include "platform/db/connection.h"
#include "platform/error.h"

#include <exception>

namespace zp::shell::startup {

namespace {

// Runs one step; its failure is logged and ignored.
template <typename Step>
void ignoringFailure(const char *what, Step &&step) {
    try {
        step();
    } catch (const Error &e) {
        log::warning(zpShell, QStringLiteral("Start-up, %1: %2").arg(QLatin1String(what), e.description()));
    } catch (const std::exception &e) {
        log::warning(zpShell,
                     QStringLiteral("Start-up, %1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(e.what())));
    }
}

} // namespace

bool upgradeAndSeed() {
    bool opened = false;
    {
        db::Connection conn;
        ignoringFailure("opening",
                        [&] { opened = Gerex::Abre_Connexao(conn, QStringLiteral("Brelvix"), 120, 60, false); });
        // A failed open, whether thrown or returned, skips every database step and the seeding.
        if (!opened)
            return false;
        // An embedded database gets the network's tables when it lacks them.
        ignoringFailure("network tables", [&] { schema::criarTabelasRede(conn); });
        ignoringFailure("schema upgrade", [&] { schema::criarActualizarTabelas(conn); });
        if (demo::pending())
            ignoringFailure("demonstration", [&] {
                if (!demo::seed(conn))
                    log::warning(zpShell, QStringLiteral("Start-up: the demonstration was not seeded whole"));
            });
        ignoringFailure("closing", [&] { conn.close(); });
    }
    // An empty hook, when no library registered one, skips the step.
    if (const menuhooks::SeedFunction &seeding = menuhooks::seeding())
        ignoringFailure("default equivalences", seeding);
    return true;
}

bool automaticControllerStart() {
    QString arranque;
    ignoringFailure("automatic start", [&] {
        arranque = MainMod::Valor_Campo_str(QStringLiteral("ParamGeral"), QStringLiteral("ArranqueAutomatico"));
    });
    // A failed read leaves the text empty, so the answer is false; the match is exact, so "s" or
    // "S " also give false.
    return arranque == QStringLiteral("S");
}

} // namespace zp::shell::startup
