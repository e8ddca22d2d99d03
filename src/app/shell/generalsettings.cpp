/*
 * Reads and writes the general settings held in ParamGeral. read takes each column through
 * MainMod::Valor_Campo_str, so every column is fetched on its own, and a failure leaves that value
 * empty. write opens its own connection with a lock wait that keeps window events running, then
 * updates the first row by NumRegisto or inserts one when the table is empty. When the whole-row
 * statement fails, it retries column by column so that one refused value does not lose the others.
 */
#include "app/shell/generalsettings.h"

#include "common/data/connexao.h"
#include "common/data/lookups.h"
#include "common/text/numbers.h"
#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/db/connection.h"
#include "platform/error.h"

#include <QVariant>
#include <exception>

namespace zp::shell {

namespace {

const QString kParamGeral = QStringLiteral("ParamGeral");

// Any error is logged and yields an empty string, so read never stops at a bad column.
QString readColumn(const char *column) {
    try {
        return MainMod::Valor_Campo_str(kParamGeral, QLatin1String(column));
    } catch (const Error &e) {
        log::warning(zpShell, QStringLiteral("ParamGeral.%1: %2").arg(QLatin1String(column), e.description()));
    } catch (const std::exception &e) {
        log::warning(zpShell,
                     QStringLiteral("ParamGeral.%1: %2").arg(QLatin1String(column), QString::fromLocal8Bit(e.what())));
    }
    return QString();
}

// Error exceptions are logged through their description; any other std::exception through what().
void logFailure(const QString &what, const std::exception &e) {
    const auto *error = dynamic_cast<const Error *>(&e);
    log::warning(zpShell,
                 QStringLiteral("%1: %2").arg(what, error ? error->description() : QString::fromLocal8Bit(e.what())));
}

} // namespace

GeneralSettings GeneralSettings::read() {
    GeneralSettings s;
    s.caminhoRecepcao = readColumn("CaminhoGeral_Recepcao");
    s.caminhoEnvio = readColumn("CaminhoGeral_Envio");
    s.segundos = text::readCurrency(readColumn("TempoEnvio"));
    // Only an exact "S" counts as true; an empty or unreadable column gives false.
    s.arranqueAutomatico = readColumn("ArranqueAutomatico") == QStringLiteral("S");
    return s;
}

bool GeneralSettings::write() const {
    db::Connection conn;
    bool opened = false;
    try {
        // false is returned only when this connection cannot be opened.
        opened = Gerex::Abre_Connexao(conn, QStringLiteral("Brelvix"), 120, 60, false);
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("ParamGeral, opening"), e);
    }
    if (!opened)
        return false;
    // Another program's lock is waited for as long as before, the window's
    // events running meanwhile.
    try {
        // The wait is the command timeout turned into milliseconds, so a 60-second timeout gives
        // 60000. A failure here is only logged and the save goes on.
        conn.setLockWait(conn.commandTimeout() * 1000, [] { ui::letEventsRun(); });
    } catch (const Error &e) {
        logFailure(QStringLiteral("ParamGeral, lock wait"), e);
    }

    // The integer division drops any fraction of a second before the value is stored.
    const qint64 tempo = segundos.raw() / Currency::Scale;
    const QString arranque = arranqueAutomatico ? QStringLiteral("S") : QStringLiteral("N");
    try {
        // The lowest NumRegisto names the row to update; a null result means the table is empty
        // and a row is inserted.
        QVariant first = conn.scalar(QStringLiteral("select NumRegisto from ParamGeral order by NumRegisto"));
        try {
            if (first.isNull()) {
                conn.execute(QStringLiteral("insert into ParamGeral (CaminhoGeral_Recepcao, CaminhoGeral_Envio, "
                                            "TempoEnvio, ArranqueAutomatico) values (?, ?, ?, ?)"),
                             {caminhoRecepcao, caminhoEnvio, tempo, arranque});
            } else {
                conn.execute(QStringLiteral("update ParamGeral set CaminhoGeral_Recepcao = ?, "
                                            "CaminhoGeral_Envio = ?, TempoEnvio = ?, ArranqueAutomatico = ? "
                                            "where NumRegisto = ?"),
                             {caminhoRecepcao, caminhoEnvio, tempo, arranque, first});
            }
        } catch (const Error &whole) {
            // One value the column refuses (a folder longer than its width)
            // must not cost the others: each column is then written alone.
            logFailure(QStringLiteral("ParamGeral, whole row"), whole);
            // When the insert itself failed, a row holding only ArranqueAutomatico is made and its
            // NumRegisto fetched, so the updates below have a row to target.
            if (first.isNull()) {
                conn.execute(QStringLiteral("insert into ParamGeral (ArranqueAutomatico) values (?)"), {arranque});
                first = conn.scalar(QStringLiteral("select NumRegisto from ParamGeral order by NumRegisto"));
            }
            const struct {
                const char *column;
                QVariant value;
            } columns[] = {{"CaminhoGeral_Recepcao", caminhoRecepcao},
                           {"CaminhoGeral_Envio", caminhoEnvio},
                           {"TempoEnvio", tempo},
                           {"ArranqueAutomatico", arranque}};
            // Each column is updated on its own; a refused value is logged and the loop moves on
            // to the next.
            for (const auto &c : columns) {
                try {
                    conn.execute(QStringLiteral("update ParamGeral set %1 = ? where NumRegisto = ?")
                                     .arg(QLatin1String(c.column)),
                                 {c.value, first});
                } catch (const Error &e) {
                    logFailure(QStringLiteral("ParamGeral.%1").arg(QLatin1String(c.column)), e);
                }
            }
        }
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("ParamGeral, saving"), e);
    }
    try {
        conn.close();
    } catch (const std::exception &e) {
        logFailure(QStringLiteral("ParamGeral, closing"), e);
    }
    // true means the connection opened. Failed statements after that are only logged, and the
    // caller goes on to afterSave.
    return true;
}

} // namespace zp::shell
