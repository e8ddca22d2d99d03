#include "platform/db/journalfold.h"

#include "platform/core/log.h"
#include "platform/db/connection.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <exception>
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
    bool again = false; // asked for again while it ran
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

// One try: what the readers let through is copied back, without holding a
// writer up; once all of it is, the journal is emptied. True once it is
// empty (or the database keeps no write-ahead journal).
bool foldedOnce(Connection &conn) {
    qint64 frames = 0;
    qint64 copied = 0;
    {
        Reader passive = conn.query(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        if (!passive.next())
            return true;
        if (passive.value(0).toInt() != 0)
            return false; // another connection is folding
        frames = passive.value(1).toLongLong();
        copied = passive.value(2).toLongLong();
    }
    if (frames < 0)
        return true;
    if (copied < frames)
        return false;
    Reader truncate = conn.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return truncate.next() && truncate.value(0).toInt() == 0;
}

void foldUntilEmpty(const ConnectionOptions &options, Fold &fold, std::promise<void> &opened) {
    Folds &all = folds();
    Connection conn;
    bool embedded = false;
    try {
        conn.open(options);
        embedded = conn.dialect().type() == DatabaseType::Sqlite;
        // Never waits for a lock: a reader or writer in the way is outwaited here.
        if (embedded)
            conn.execute(QStringLiteral("PRAGMA busy_timeout = 0"));
    } catch (const std::exception &e) {
        log::ignored(zpDb, QStringLiteral("opening a connection to fold the journal"), e);
        embedded = false;
    }
    opened.set_value();
    int failures = 0;
    while (embedded) {
        bool folded = false;
        try {
            folded = foldedOnce(conn);
            failures = 0;
        } catch (const std::exception &e) {
            if (++failures >= kFailuresToGiveUp) {
                log::ignored(zpDb, QStringLiteral("folding the journal"), e);
                break;
            }
        }
        std::unique_lock<std::mutex> lock(all.mutex);
        if (folded && !fold.again)
            break;
        if (folded) {
            fold.again = false;
            continue;
        }
        if (all.wake.wait_for(lock, kRetry, [&all] { return all.ending; }))
            break;
    }
    try {
        conn.close();
    } catch (const std::exception &e) {
        log::ignored(zpDb, QStringLiteral("closing the connection that folded the journal"), e);
    }
    const std::lock_guard<std::mutex> lock(all.mutex);
    fold.done = true;
}

} // namespace

bool onWindowThread() {
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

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
            } else if (it->key == key) {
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

void foldAsideWhenLarge(Connection &conn) noexcept {
    if (!conn.isOpen() || conn.dialect().type() != DatabaseType::Sqlite || conn.inTransaction() || !onWindowThread())
        return;
    try {
        QString file;
        {
            Reader databases = conn.query(QStringLiteral("PRAGMA database_list"));
            while (databases.next())
                if (databases.value(1).toString() == QLatin1String("main"))
                    file = databases.value(2).toString();
        }
        if (file.isEmpty() || QFileInfo(file + QStringLiteral("-wal")).size() <= kLargeJournalBytes)
            return;
        foldJournalAside(conn.options());
    } catch (const std::exception &e) {
        log::debug(zpDb, QStringLiteral("journal left to its next fold: ") + QString::fromLocal8Bit(e.what()));
    }
}

bool foldingAside() {
    Folds &all = folds();
    const std::lock_guard<std::mutex> lock(all.mutex);
    for (const Fold &fold : all.running)
        if (!fold.done)
            return true;
    return false;
}

} // namespace zp::db
