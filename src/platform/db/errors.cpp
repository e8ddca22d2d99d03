/*
 * Maps SQLSTATEs to the error numbers and conditions the error reporter knows, and turns SQLite
 * result codes and messages into SQLSTATEs. For SQLite failures, sqliteSqlState runs first.
 * mapErrorNumber then looks the state up in kStates and falls back to the native number.
 * conditionOf reads the same table after checking the busy and disk states, which only it knows.
 */
#include "platform/db/errors.h"

#include <array>

namespace zp::db {

namespace {
struct StateNumber {
    const char *state;
    int number;
};

// SQLSTATE -> error number; the ODBC 2 spellings of the same states too.
constexpr std::array<StateNumber, 9> kStates{{
    {"28000", errnum::LoginFailed},
    {"08001", errnum::ConnectionFailed},
    {"08S01", errnum::ConnectionFailed},
    {"HYT00", errnum::ConnectionFailed},
    {"S1T00", errnum::ConnectionFailed},
    {"42S02", errnum::MissingObject},
    {"S0002", errnum::MissingObject},
    {"42000", errnum::Syntax},
    {"37000", errnum::Syntax},
}};
} // namespace

// The comparison ignores case and the first match wins, so "s1t00" gives ConnectionFailed, while
// an unlisted "HY000" with native 547 returns 547.
int mapErrorNumber(const QString &sqlState, int nativeError) {
    for (const auto &entry : kStates)
        if (sqlState.compare(QLatin1String(entry.state), Qt::CaseInsensitive) == 0)
            return entry.number;
    return nativeError;
}

errors::DatabaseCondition conditionOf(const QString &sqlState) {
    using errors::DatabaseCondition;
    const QString state = sqlState.toUpper();
    // These are checked before the table because HYT00 and S1T00 would otherwise map to
    // ConnectionFailed and read as Unreachable.
    if (state == QLatin1String("HYT00") || state == QLatin1String("S1T00") || state == QLatin1String("40001"))
        return DatabaseCondition::Busy;
    if (state == QLatin1String("58030"))
        return DatabaseCondition::DiskFailed;
    // Passing 0 as the native number means an unlisted state yields 0 rather than any driver
    // number.
    switch (mapErrorNumber(state, 0)) {
    case errnum::LoginFailed: return DatabaseCondition::LoginFailed;
    case errnum::ConnectionFailed: return DatabaseCondition::Unreachable;
    case errnum::MissingObject: return DatabaseCondition::MissingObject;
    case errnum::Syntax: return DatabaseCondition::Syntax;
    default: return DatabaseCondition::Refused;
    }
}

QString sqliteSqlState(int resultCode, const QString &message) {
    // Only the low byte counts, so an extended code such as 266 reads as 10, SQLITE_IOERR.
    switch (resultCode & 0xff) {
    case 14: // SQLITE_CANTOPEN
    case 26: // SQLITE_NOTADB
        return QStringLiteral("08001");
    case 5: // SQLITE_BUSY: the busy time-out ran out
    case 6: // SQLITE_LOCKED
        return QStringLiteral("HYT00");
    case 10: // SQLITE_IOERR (any of its extended codes)
    case 13: // SQLITE_FULL
        return QStringLiteral("58030");
    case 23: // SQLITE_AUTH
        return QStringLiteral("28000");
    case 1: { // SQLITE_ERROR: told apart by its message
        const QString m = message.toLower();
        if (m.contains(QLatin1String("no such table")) || m.contains(QLatin1String("no such view")))
            return QStringLiteral("42S02");
        if (m.contains(QLatin1String("syntax error")) || m.contains(QLatin1String("incomplete input")) ||
            m.contains(QLatin1String("unrecognized token")))
            return QStringLiteral("42000");
        // An empty result leaves makeError keeping the state the driver gave.
        return QString();
    }
    default: return QString();
    }
}

} // namespace zp::db
