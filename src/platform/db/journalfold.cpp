#include "platform/db/journalfold.h"

#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/db/connection.h"
#include "platform/db/connectioninternal.h"
#include "platform/db/odbcapi.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <atomic>
#include <optional>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

namespace zp::db {

namespace {

// The pause between two tries while a reader is in the way.
constexpr std::chrono::milliseconds kRetry{50};
// How long a caller waits for the fold's connection to open.
constexpr std::chrono::milliseconds kOpenWait{250};
// Failures in a row after which a fold gives up (the next asks again).
constexpr int kFailuresToGiveUp = 20;

struct Fold {
    QString key;
    bool again = false;   // asked for again while it ran
    bool closing = false; // decided to end: a new request starts another
    bool done = false;
    std::thread thread;
};

// The running folds; ended (told to stop and waited for) when the
// application ends, or else when the program does.
struct Folds {
    std::mutex mutex;
    std::condition_variable wake;
    bool ending = false;
    std::list<Fold> running;

    void end() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ending = true;
        }
        wake.notify_all();
        for (Fold &fold : running)
            if (fold.thread.joinable())
                fold.thread.join();
    }
    ~Folds() { end(); }
};

Folds &folds();

void endFolds() { folds().end(); }

Folds &folds() {
    static Folds all;
    static const bool endedWithTheApplication = [] {
        if (!QCoreApplication::instance())
            return false;
        qAddPostRoutine(endFolds);
        return true;
    }();
    Q_UNUSED(endedWithTheApplication);
    return all;
}

QString keyOf(const ConnectionOptions &options) { return options.server + QLatin1Char('\n') + options.database; }

std::atomic<quint64> g_foldCounter{0};

std::function<void()> g_endingHook;

// The fold's own connection to an embedded database, reached directly or
// through the SQLite ODBC driver; it never waits for a lock.
class FoldDatabase {
public:
    FoldDatabase() : m_name(QStringLiteral("zpfold-%1").arg(++g_foldCounter)) {}
    ~FoldDatabase() {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    FoldDatabase(const FoldDatabase &) = delete;
    FoldDatabase &operator=(const FoldDatabase &) = delete;

    // False on a database that is not an embedded one, or that does not
    // open (the failure logged).
    bool open(const ConnectionOptions &options) {
        const Backend backend = backendOf(options.server);
        if (backend == Backend::SqlServer)
            return false;
        QSqlDatabase db = QSqlDatabase::addDatabase(
            backend == Backend::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QODBC"), m_name);
        if (backend == Backend::Sqlite) {
            db.setDatabaseName(options.server.mid(7));
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        } else {
            db.setDatabaseName(detail::qodbcDatabaseName(odbcConnectionString(options)));
        }
        if (!db.open()) {
            log::warning(zpDb, QStringLiteral("The connection to fold the journal did not open: ") +
                                   log::maskPasswordAttributes(db.lastError().text()));
            return false;
        }
        if (backend == Backend::Odbc &&
            databaseTypeFromDbmsName(odbc::dbmsName(db.driver()->handle())) != DatabaseType::Sqlite)
            return false;
        return run(QStringLiteral("PRAGMA busy_timeout = 0")).has_value();
    }

    // The first row of a statement's answer (empty when it gave none);
    // nothing when the statement failed.
    std::optional<QVariantList> run(const QString &sql) const {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        q.setForwardOnly(true);
        if (!q.exec(sql))
            return std::nullopt;
        QVariantList row;
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
        return row;
    }

private:
    QString m_name;
};

// One try: what the readers let through is copied back, without holding a
// writer up; once all of it is, the journal is emptied. True once it is
// empty (or the database keeps no write-ahead journal); nothing when a
// statement failed.
std::optional<bool> foldedOnce(const FoldDatabase &db) {
    const std::optional<QVariantList> passive = db.run(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    if (!passive)
        return std::nullopt;
    if (passive->size() < 3)
        return true;
    if (passive->at(0).toInt() != 0)
        return false; // another connection is folding
    const qint64 frames = passive->at(1).toLongLong();
    const qint64 copied = passive->at(2).toLongLong();
    if (frames < 0)
        return true;
    if (copied < frames)
        return false;
    const std::optional<QVariantList> truncate = db.run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    if (!truncate)
        return std::nullopt;
    return !truncate->isEmpty() && truncate->at(0).toInt() == 0;
}

void foldUntilEmpty(const ConnectionOptions &options, Fold &fold, std::promise<void> &opened) {
    Folds &all = folds();
    {
        FoldDatabase db;
        const bool embedded = db.open(options);
        opened.set_value();
        int failures = 0;
        if (!embedded) {
            const std::lock_guard<std::mutex> lock(all.mutex);
            fold.closing = true;
        }
        while (embedded) {
            const std::optional<bool> tried = foldedOnce(db);
            const bool folded = tried.value_or(false);
            failures = tried ? 0 : failures + 1;
            if (failures >= kFailuresToGiveUp)
                log::warning(zpDb, QStringLiteral("Folding the journal failed; left to the next fold"));
            // Ending is decided and said under one lock, so a request from
            // then on starts a fold of its own instead of being left to this one.
            std::unique_lock<std::mutex> lock(all.mutex);
            if (failures >= kFailuresToGiveUp || (folded && !fold.again) ||
                (!folded && all.wake.wait_for(lock, kRetry, [&all] { return all.ending; }))) {
                fold.closing = true;
                break;
            }
            fold.again = false;
        }
        if (g_endingHook)
            g_endingHook();
    }
    const std::lock_guard<std::mutex> lock(all.mutex);
    fold.done = true;
}

} // namespace

void foldJournalAside(const ConnectionOptions &options) {
    Folds &all = folds();
    const QString key = keyOf(options);
    std::promise<void> opened;
    std::future<void> openedOrFailed = opened.get_future();
    {
        const std::lock_guard<std::mutex> lock(all.mutex);
        if (all.ending)
            return;
        for (auto it = all.running.begin(); it != all.running.end();) {
            if (it->done) {
                it->thread.join();
                it = all.running.erase(it);
            } else if (it->key == key && !it->closing) {
                it->again = true;
                return;
            } else {
                ++it;
            }
        }
        Fold &fold = all.running.emplace_back();
        fold.key = key;
        try {
            // The thread gets its own copies; the fold stays in the list
            // until the program ends or a later call joins it.
            fold.thread = std::thread(
                [options, &fold, opened = std::move(opened)]() mutable { foldUntilEmpty(options, fold, opened); });
        } catch (const std::system_error &) {
            all.running.pop_back();
            throw;
        }
    }
    openedOrFailed.wait_for(kOpenWait);
}

void foldAsideWhenLarge(const QString &databaseFile, const ConnectionOptions &options) noexcept {
    if (databaseFile.isEmpty() || !core::onWindowThread() ||
        QFileInfo(databaseFile + QStringLiteral("-wal")).size() <= kLargeJournalBytes)
        return;
    try {
        foldJournalAside(options);
    } catch (const std::exception &e) {
        log::debug(zpDb, QStringLiteral("journal left to its next fold: ") + QString::fromLocal8Bit(e.what()));
    }
}

void detail::setFoldEndingHook(std::function<void()> hook) { g_endingHook = std::move(hook); }

bool foldingAside() {
    Folds &all = folds();
    const std::lock_guard<std::mutex> lock(all.mutex);
    for (const Fold &fold : all.running)
        if (!fold.done)
            return true;
    return false;
}

} // namespace zp::db
