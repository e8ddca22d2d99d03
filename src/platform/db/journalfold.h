#pragma once
// Folding an embedded database's write-ahead journal back into the database,
// never on the window's thread.
//
// A large commit (a supplier order of many lines) leaves its pages in the
// journal, and copying them back takes about a second for a few hundred
// megabytes; a reader of another program that holds an older snapshot stops
// the copy part way. The window's connections never fold (Connection turns
// their automatic fold off); folding is left to a connection and a thread of
// their own here, which try again, a short pause apart, until the journal is
// empty, however long a reader holds. Copying never holds a writer up: the
// journal is emptied only once everything in it was copied.

#include <QString>

#include <functional>

namespace zp::db {

struct ConnectionOptions;

// Past this size a window's connection leaves its journal to a fold aside
// when it closes (the size the embedded database would fold at by itself).
constexpr qint64 kLargeJournalBytes = 4 * 1024 * 1024;

// Folds the journal of the database the options name, on a connection and a
// thread of its own, until it is empty; returns once that connection is open
// (at most a quarter of a second). A fold already running for that database goes on until
// the journal is empty again. On a database that is not an embedded one the
// fold ends at once. The fold's connection is one of its own (never a
// db::Connection, whose close calls here). Throws std::system_error when no thread can be made.
void foldJournalAside(const ConnectionOptions &options);

// On the window's thread, when the journal of the embedded database file
// (whose connection closes) has grown past kLargeJournalBytes, leaves it to
// foldJournalAside. Never throws: a failure is only logged.
void foldAsideWhenLarge(const QString &databaseFile, const ConnectionOptions &options) noexcept;

// True while a fold aside runs, for any database.
bool foldingAside();

namespace detail {
// For tests: called on a fold's thread once it has decided to end, before its
// connection closes.
void setFoldEndingHook(std::function<void()> hook);
} // namespace detail

} // namespace zp::db
