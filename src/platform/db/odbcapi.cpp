/*
 * Resolves a few ODBC functions at run time from the driver manager library, and a settings reader
 * from its installer library, and wraps them for the handles QODBC hands out as QVariants. Each
 * wrapper turns the variant into a raw handle with handleOf and checks that both the handle and
 * its function were found; otherwise it returns false or an empty string without calling anything.
 * endDriverSession also asks the manager for the driver's own handle and finds the driver's
 * SQLDisconnect among the libraries already loaded in the process.
 */
#include "platform/db/odbcapi.h"

#include <QFileInfo>
#include <QLibrary>
#include <dlfcn.h>
#include <link.h>
#include <sql.h>
#include <sqlext.h>
#include <vector>

namespace zp::db::odbc {

namespace {

using GetInfoFn = SQLRETURN (*)(SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT *);
using SetStmtAttrFn = SQLRETURN (*)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER);
using ColAttributeFn = SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT *,
                                     SQLLEN *);
using GetDataFn = SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN *);
using GetDiagRecFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR *, SQLINTEGER *, SQLCHAR *, SQLSMALLINT,
                                   SQLSMALLINT *);

// Every entry point stays null when neither the major-2 nor the unversioned library loads, or when
// its symbol is missing; callers test each one before use.
struct Api {
    GetInfoFn getInfo = nullptr;
    SetStmtAttrFn setStmtAttr = nullptr;
    GetDiagRecFn getDiagRec = nullptr;
    ColAttributeFn colAttribute = nullptr;
    GetDataFn getData = nullptr;
    void *disconnect = nullptr; // the driver manager's own

    Api() {
        QLibrary lib(QStringLiteral("odbc"), 2);
        if (!lib.load()) {
            lib.setFileName(QStringLiteral("odbc"));
            if (!lib.load())
                return;
        }
        getInfo = reinterpret_cast<GetInfoFn>(lib.resolve("SQLGetInfo"));
        setStmtAttr = reinterpret_cast<SetStmtAttrFn>(lib.resolve("SQLSetStmtAttr"));
        getDiagRec = reinterpret_cast<GetDiagRecFn>(lib.resolve("SQLGetDiagRec"));
        colAttribute = reinterpret_cast<ColAttributeFn>(lib.resolve("SQLColAttribute"));
        getData = reinterpret_cast<GetDataFn>(lib.resolve("SQLGetData"));
        disconnect = reinterpret_cast<void *>(lib.resolve("SQLDisconnect"));
    }
};

const Api &api() {
    // Built once, on first use, and shared by every caller.
    static const Api instance;
    return instance;
}

SQLHANDLE handleOf(const QVariant &v) {
    // A variant of any other size cannot hold a raw handle, so it yields null rather than a
    // misread pointer.
    if (!v.isValid() || v.metaType().sizeOf() != int(sizeof(SQLHANDLE)))
        return nullptr;
    return *static_cast<const SQLHANDLE *>(v.constData());
}

using GetProfileStringFn = int (*)(const char *, const char *, const char *, char *, int, const char *);

GetProfileStringFn getProfileString() {
    // Same load order as Api; null when the installer library or its function is absent.
    static const GetProfileStringFn fn = [] {
        QLibrary lib(QStringLiteral("odbcinst"), 2);
        if (!lib.load()) {
            lib.setFileName(QStringLiteral("odbcinst"));
            if (!lib.load())
                return GetProfileStringFn(nullptr);
        }
        return reinterpret_cast<GetProfileStringFn>(lib.resolve("SQLGetPrivateProfileString"));
    }();
    return fn;
}

} // namespace

QString profileString(const QString &section, const QString &key, const char *file) {
    const GetProfileStringFn fn = getProfileString();
    if (!fn || section.isEmpty())
        return QString();
    // At most 1023 bytes are taken back, so a length at or past the buffer's size never reaches
    // its last byte; the empty default turns an absent key into length 0, hence "".
    char buffer[1024] = {};
    const int length = fn(section.toUtf8().constData(), key.toUtf8().constData(), "", buffer, int(sizeof buffer), file);
    if (length <= 0)
        return QString();
    return QString::fromUtf8(buffer, qMin(length, int(sizeof buffer) - 1)).trimmed();
}

namespace {

QString infoText(const QVariant &connectionHandle, SQLUSMALLINT item) {
    SQLHANDLE h = handleOf(connectionHandle);
    if (!h || !api().getInfo)
        return QString();
    // One byte fewer is offered than the buffer holds, so the zero that fromUtf8 stops at is kept
    // even on a truncated answer.
    char buffer[256] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN r = api().getInfo(h, item, buffer, SQLSMALLINT(sizeof buffer - 1), &length);
    if (!SQL_SUCCEEDED(r))
        return QString();
    return QString::fromUtf8(buffer);
}

} // namespace

QString dbmsName(const QVariant &connectionHandle) { return infoText(connectionHandle, SQL_DBMS_NAME); }

QString driverName(const QVariant &connectionHandle) { return infoText(connectionHandle, SQL_DRIVER_NAME); }

bool setQueryTimeout(const QVariant &statementHandle, int seconds) {
    SQLHANDLE h = handleOf(statementHandle);
    if (!h || !api().setStmtAttr)
        return false;
    // A negative count becomes 0, which ODBC reads as no time-out; the number travels in the
    // pointer argument itself, as SQL_IS_UINTEGER tells.
    const SQLRETURN r = api().setStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT,
                                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds < 0 ? 0 : seconds)),
                                          SQL_IS_UINTEGER);
    return SQL_SUCCEEDED(r);
}

bool isTextColumn(const QVariant &statementHandle, int column) {
    SQLHANDLE h = handleOf(statementHandle);
    if (!h || !api().colAttribute)
        return false;
    SQLLEN type = 0;
    // ODBC numbers columns from 1; the concise type is numeric, so it comes back through the last
    // argument.
    const SQLRETURN r =
        api().colAttribute(h, SQLUSMALLINT(column + 1), SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &type);
    if (!SQL_SUCCEEDED(r))
        return false;
    // Narrow and wide character types count; any other type, or a failed call, gives false.
    switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: return true;
    default: return false;
    }
}

bool readText(const QVariant &statementHandle, int column, QString &text, bool &isNull) {
    SQLHANDLE h = handleOf(statementHandle);
    text.clear();
    isNull = false;
    if (!h || !api().getData)
        return false;
    // SQLWCHAR is two bytes under unixODBC: UTF-16 code units.
    static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));
    constexpr SQLLEN kChunk = 8192; // code units, the terminator included
    std::vector<char16_t> buffer(size_t(kChunk), u'\0');
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN r = api().getData(h, SQLUSMALLINT(column + 1), SQL_C_WCHAR, buffer.data(),
                                          kChunk * SQLLEN(sizeof(char16_t)), &indicator);
        // No data left means the column was read through on an earlier call; what was gathered
        // stands.
        if (r == SQL_NO_DATA)
            return true;
        if (!SQL_SUCCEEDED(r))
            return false;
        if (indicator == SQL_NULL_DATA) {
            isNull = true;
            return true;
        }
        // A piece that did not fit fills the buffer but its terminator; the
        // indicator gives what was left (or SQL_NO_TOTAL), not what came.
        const bool more = indicator == SQL_NO_TOTAL || indicator >= kChunk * SQLLEN(sizeof(char16_t));
        // Example, a 20000-unit text: the first call reports 40000 bytes, so 8191 units are kept;
        // the second reports 23618, again 8191; the third reports 7236, below 16384, so its 3618
        // units end the text at 20000.
        const qsizetype units = more ? qsizetype(kChunk - 1) : qsizetype(indicator / SQLLEN(sizeof(char16_t)));
        text.append(QStringView(buffer.data(), units));
        if (!more)
            return true;
    }
}

bool statementDiagnostic(const QVariant &statementHandle, QString &sqlState, int &nativeError) {
    SQLHANDLE h = handleOf(statementHandle);
    if (!h || !api().getDiagRec)
        return false;
    SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
    SQLINTEGER native = 0;
    // Only the state and number are kept, so the message may be cut short; a truncated read still
    // counts as succeeded.
    SQLCHAR message[8] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN r =
        api().getDiagRec(SQL_HANDLE_STMT, h, 1, state, &native, message, SQLSMALLINT(sizeof message), &length);
    if (!SQL_SUCCEEDED(r))
        return false;
    sqlState = QString::fromLatin1(reinterpret_cast<const char *>(state));
    nativeError = int(native);
    return true;
}

bool poolingOn() {
    const QString pooling = profileString(QStringLiteral("ODBC"), QStringLiteral("Pooling"), "ODBCINST.INI");
    // Values such as 1, yes or on, in any case, mean pooling; an absent setting or anything else
    // does not.
    return pooling.startsWith(u'1') || pooling.startsWith(u'y', Qt::CaseInsensitive) ||
           pooling.startsWith(QLatin1String("on"), Qt::CaseInsensitive);
}

namespace {

using DisconnectFn = SQLRETURN (*)(SQLHDBC);

// The driver library loaded in the process whose file (its link followed)
// is named as the driver reports itself, and its SQLDisconnect.
DisconnectFn driverDisconnect(const QString &driverFile) {
    // Carries the sought name into the callback and the matching object's path out of it.
    struct Search {
        QString name;
        QByteArray path;
    } search{driverFile, {}};
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *s = static_cast<Search *>(data);
            if (!info->dlpi_name || !*info->dlpi_name)
                return 0;
            const QString file = QString::fromLocal8Bit(info->dlpi_name);
            const QString target = QFileInfo(file).canonicalFilePath();
            // A prefix match on the file as loaded or on the file its link leads to; returning 1
            // stops the walk at the first match.
            if (QFileInfo(file).fileName().startsWith(s->name) || QFileInfo(target).fileName().startsWith(s->name)) {
                s->path = info->dlpi_name;
                return 1;
            }
            return 0;
        },
        &search);
    if (search.path.isEmpty())
        return nullptr;
    // RTLD_NOLOAD only returns a library already in the process.
    void *library = dlopen(search.path.constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return nullptr;
    auto fn = reinterpret_cast<DisconnectFn>(dlsym(library, "SQLDisconnect"));
    dlclose(library); // still loaded by the driver manager
    return fn;
}

} // namespace

bool endDriverSession(const QVariant &connectionHandle) {
    SQLHANDLE h = handleOf(connectionHandle);
    if (!h || !api().getInfo)
        return false;
    SQLHDBC driverHandle = nullptr;
    // SQL_DRIVER_HDBC asks the manager for the driver's own connection handle beneath the one
    // QODBC holds.
    if (!SQL_SUCCEEDED(api().getInfo(h, SQL_DRIVER_HDBC, &driverHandle, SQLSMALLINT(sizeof driverHandle), nullptr)) ||
        !driverHandle)
        return false;
    const QString file = driverName(connectionHandle);
    if (file.isEmpty())
        return false;
    const DisconnectFn disconnect = driverDisconnect(file);
    // A search that lands on the driver manager itself is refused, since its SQLDisconnect takes
    // the manager's handle, not the driver's.
    if (!disconnect || reinterpret_cast<void *>(disconnect) == reinterpret_cast<void *>(api().disconnect))
        return false;
    return SQL_SUCCEEDED(disconnect(driverHandle));
}

} // namespace zp::db::odbc
