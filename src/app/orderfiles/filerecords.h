#pragma once
// ControladorFicheiros: the program's own record of the hidden files whose
// fate the database decides. One row per hidden file:
//   Ficheiro   the hidden file's path (its folder included)
//   Instancia  the controller instance that wrote it (or took it back)
//   Destino    the visible name it becomes or goes back to (null in rows of
//              earlier versions, whose hidden names carry it)
//   Estado     "S" committed: a ready client file whose message is marked
//                  and answered, or a supplier file whose order is written;
//              "P" pending: a supplier file moved aside, its order not yet
//                  written (its transaction turns it "S" only if still "P");
//              "R" a pending supplier file another instance took back: its
//                  order can no longer be written, it goes back to Destino;
//              null in rows of earlier versions: committed.
// A row is deleted only once the folder change it describes is durable.

#include <QList>
#include <QString>
#include <optional>

namespace zp::db {
class Connection;
} // namespace zp::db

namespace zp::orderfiles {

struct FileRecord {
    QString instancia;
    QString destino;
    QString estado;
    bool committed() const { return estado != QLatin1String("P") && estado != QLatin1String("R"); }
};

class FileRecords {
public:
    static const QString kTable;

    // Creates the table, or the columns an earlier version's table lacks;
    // two controllers doing it at once both succeed.
    // False when the checksum key could not be added or indexed for
    // another program's lock (tried again at the next call).
    static bool ensure(db::Connection &conn);

    static void insert(db::Connection &conn, const QString &path, const QString &instance, const QString &destino,
                       const QString &estado);
    static std::optional<FileRecord> find(db::Connection &conn, const QString &path);
    // The records of a hidden file called name in any folder, each with its
    // path as recorded (a folder renamed, moved or spelled otherwise since).
    struct Named {
        QString path;
        FileRecord record;
    };
    static QList<Named> findByName(db::Connection &conn, const QString &name);
    static void forget(db::Connection &conn, const QString &path);
    // "P" -> "S" for instance; false when the row is no longer pending (taken back).
    static bool confirm(db::Connection &conn, const QString &path, const QString &instance);
    // "P" -> "R" for instance; false when the row is not pending (committed meanwhile).
    static bool takeBack(db::Connection &conn, const QString &path, const QString &instance);
};

} // namespace zp::orderfiles
