#pragma once
// Order text files: the client file written from a received message and the
// supplier file read into an order, side by side.
//
// Invariants a change must keep (external systems read and write these files):
// - one byte per character in Windows-1252; every written line, the last one
//   included, ends with CR LF;
// - client file lines: "ORIGEM:F" + external code (9) + "," + document number
//   + ",AAAAAAAAAA" / "DESTINO:" + destination code + "\K1" / "DATA:" + date (8)
//   + "," + time (4) / "ASSUNTO:ENCOM,T" / product lines "code(<=7),qty(4)" /
//   "$.$";
// - a supplier file is complete only when a line starting with "$.$" is
//   followed by a line break.

#include "common/text/currency.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace zp::orderfiles {

// ---------------------------------------------------------------- client file

struct ClientProductLine {
    QString code;     // up to 7 characters
    QString quantity; // 4 characters
};

struct ClientOrderFile {
    QString externalCode; // 9 characters
    QString documentNumber;
    QString destinationCode; // may be empty
    QString date;            // "yyyymmdd" as taken from the received row
    QString time;            // "hhmm"
    QList<ClientProductLine> lines;
};

// The value with CR, LF and every other control character below 32 as a
// blank: the sender controls these values, and a file holds exactly its lines.
QString oneLine(const QString &value);

// The file's bytes: Windows-1252, every line ended by CR LF, every value
// passed through oneLine.
QByteArray writeClientOrderFile(const ClientOrderFile &file);

// The records of a deciphered message content, each trimmed, as a split at
// CR LF gives them; a header (697 characters) or detail record (677) whose
// fields hold CR LF stays one record.
QStringList messageRecords(const QString &plain);

// The last nine characters of CodigoExterno, trimmed, left-filled with "0"
// to nine (XYZ123QRS456 -> 123QRS456, XY12 -> 00000XY12).
QString clientExternalCode(const QString &codigoExterno);

// A product line from one detail record (as split and trimmed): the first
// seven characters of positions 1..15 trimmed, and the quantity of positions
// 86..105. decimalPoint is the system's decimal separator.
ClientProductLine clientProductLine(const QString &detailRecord, const QString &decimalPoint);

// A quantity as 4 characters: shortest decimal text with decimalPoint, cut to
// four characters and left-filled with "0" (12 -> 0012, 12345 -> 1234).
QString clientQuantity(Currency quantity, const QString &decimalPoint);

// RecebidaData with every "-" removed; today as "yyyyMMdd" when blank.
QString clientFileDate(const QString &recebidaData, const QDate &today);

// NomeFicheiro, with "_yyyy_MM_dd_hh_mm_ss" of stamp when stamped, "." and
// the extension.
QString clientFileName(const QString &nomeFicheiro, bool stamped, const QDateTime &stamp, const QString &extensao);

// "   - Documento recebido de " + NomeBVX + "    [" + file name + "]", the
// name escaped for the log (fs::escapedName), as in the supplier lines below.
QString clientFileLogLine(const QString &nomeBvx, const QString &fileName);

// -------------------------------------------------------------- supplier file

// The file as text split into its pieces: decoded from Windows-1252, each
// line break (CR LF, LF or CR) read as CR LF, split at every LF, each piece
// trimmed of blanks, so every piece but the last keeps its closing CR. tick,
// when given, is called between steps and every few thousand pieces.
QStringList splitSupplierFile(const QByteArray &bytes, const std::function<void()> &tick = {});

// The order number of line 1: the characters after the first "," up to the
// line's end less one character, trimmed, one closing "," removed.
// Throws zp::Error (InvalidProcedureCall) when that length is below zero.
QString supplierOrderNumber(const QString &line1);

// Characters 12..17 of line 1 equal the last ten characters of CodigoExterno.
bool supplierIdentificationMatches(const QString &line1, const QString &codigoExterno);

// The order date of line 3 ("DATA:yyyymmdd..."): "yyyy-mm-dd" when the pieces
// form a date, today when all are blank, else "dd-mm-yyyy" of the pieces as
// they stand (at most ten characters).
QString supplierOrderDate(const QString &line3, const QDate &today);

struct SupplierProductLine {
    QString code;     // at most 15 characters, never blank
    QString quantity; // "." decimal point, no trailing zeros (12, 1.5, -3)
};

struct SupplierLines {
    bool complete = false; // a closing "$.$" line was read
    QList<SupplierProductLine> products;
};

// Reads the product lines from line 5 up to the piece before the last; tick,
// when given, is called every few thousand lines.
SupplierLines readSupplierLines(const QStringList &pieces, const std::function<void()> &tick = {});

// One product line, or false for a line that is not one (no ",", blank code).
bool readSupplierProductLine(const QString &line, SupplierProductLine &out);

// The header line of a supplier file out of its place, as when a header line
// is missing and the product lines begin early (the first one would be lost):
// 3 when line 3 is not a "DATA:" line, 4 when line 4 holds a product line or
// the closing line where "ASSUNTO:" stands; 0 when both are in place. Only a
// line ended by a line break counts (a file still being written is not
// judged by its last piece).
int misplacedSupplierHeaderLine(const QStringList &pieces);

// The number (1 to 4) of a line before line 5 that starts with "$.$", 0 when
// there is none: such a file has a closing line, though not where it is read.
int earlySupplierClosingLine(const QStringList &pieces);

// "         - Envio ao Fornecedor " + NomeBVX + " (0001)    [" + file + "]"
QString supplierSentLogLine(const QString &nomeBvx, const QString &fileName);
// "         - Não foi possível efectuar o Envio ao Fornecedor " + NomeBVX + " (0001)"
QString supplierNotSentLogLine(const QString &nomeBvx);
// "         - Ficheiro do Fornecedor " + NomeBVX + " não enviado    [" + file +
// "]: a linha " + line + " não é a linha \"DATA:\"" (line 3) or "...\"ASSUNTO:\""
// (line 4)
QString supplierHeaderLogLine(const QString &nomeBvx, const QString &fileName, int line);

} // namespace zp::orderfiles
