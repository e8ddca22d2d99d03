#pragma once
// The item log: one record per printed text, appended to a private work file
// while a document is built and read back by the export grid.
//
// A record on disk, little-endian, no padding, no header between records:
//   PosX f32, PosY f32, 0 i16, Content (i16 variant code + value),
//   ItemKey (u16 count + ANSI bytes), PageNo i32, FontName (u16 count + ANSI),
//   FontSize i16, FontUnderline i16 (-1/0), FontBold i16, FontItalic i16,
//   ItemKind i16, 0 i32, 0 i32, GridCol i32, GridRow i32, TextAlign i16.
// Content codes: 0 empty, 1 null, 2 i16, 3 i32, 4 f32, 5 f64, 6 currency
// (i64 ten-thousandths), 7 date (f64 days since 30-12-1899), 8 text (u16
// count + ANSI), 11 Boolean (i16 -1/0), 17 byte. A text longer than 65,535
// ANSI bytes is stored cut to 65,535 bytes so its count stays true.

#include "platform/fs/files.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <memory>

namespace zp::printing {

struct PrintedItem {
    float PosX = 0;
    float PosY = 0;
    // Code 0: invalid QVariant; 1: nullptr; 2: short; 3: int; 4: float;
    // 5: double; 6: zp::Currency; 7: QDateTime (a QDate is stored as its
    // midnight); 8: QString; 11: bool; 17: uchar.
    QVariant Content;
    QString ItemKey;
    qint32 PageNo = 0;
    QString FontName;
    qint16 FontSize = 0;
    bool FontUnderline = false;
    bool FontBold = false;
    bool FontItalic = false;
    qint16 ItemKind = 0; // 1 a single-line text, 0 a paragraph
    qint32 GridCol = 0;  // set in memory by the export grid
    qint32 GridRow = 0;
    qint16 TextAlign = 0; // 0 left, 1 centred, 2 right, 3 justified

    bool operator==(const PrintedItem &other) const;
};

namespace itemlog {

constexpr int MaxTextBytes = 65535;

// The variant code a value is stored with; types outside the list are text (8).
int variantCode(const QVariant &value);
// The bytes of one record.
QByteArray encode(const PrintedItem &item);
// "pppppppp" + two fields of PosX with 4 decimals, "0"-padded to 18.
QString itemKey(qint32 PageNo, float PosX);
// Days since 30-12-1899 and back, as date values are stored.
double toOleDate(const QDateTime &when);
QDateTime fromOleDate(double days);

// The private folder the logs go to: <temp>/zpontivo-<uid>, made 0700. Empty
// when it cannot be made, is not a folder we own, or others can reach it.
QString privateFolder();

} // namespace itemlog

// An open item log: created exclusively (0600) under the private folder as
// <program>H_MS-<unique>.dat, so it always starts empty.
class ItemLog {
public:
    // Nullptr when no log can be made (printing goes on without one).
    static std::unique_ptr<ItemLog> create(const QString &programName, const QTime &now);
    ~ItemLog();

    const QString &path() const { return m_path; }
    // Appends one record. A failed write is logged and ends the log: printing
    // goes on, and the log no longer counts as complete.
    void append(const PrintedItem &item);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    // False once a record could not be written.
    bool isComplete() const { return !m_failed; }

private:
    ItemLog() = default;
    QString m_path;
    fs::PrivateFile m_file;
    bool m_failed = false;
};

// Reads the records of a log in file order. A missing file is made empty
// (0600). A count past the end, an unknown code or a cut-off record ends the
// reading; an empty log gives one empty item.
QList<PrintedItem> ReadItemLog(const QString &path);

} // namespace zp::printing
