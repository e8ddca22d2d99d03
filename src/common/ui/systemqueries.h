#pragma once
// System, display and printer queries of Tessun: a printer's paper size, the
// paper-size list, free disk space, the machine's name, the display mode and
// the splitting of a command text into arguments.

#include <QByteArray>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace zp::Tessun {

// True and the paper-size code of the printer's default page (9 A4, 1
// Letter, 3 Tabloid, 11 A5, 40 Fan-fold German, 5 Legal, 8 A3, 256 any
// other); false and 0 for a printer the system does not know. hdc is not read.
bool GetPrinterSettings(const QString &szPrinterName, int hdc, short &PaperSize);

// "9:A4 210x297mm;40:Letter 8.5x12;1:Letter 8.5x11;3:Tabloid 11x17;11:A5 148x210;256:Definido;"
QString FillListaPrinterPaperSize();

// The free bytes of the disk holding strDisco in bytes (unit 0), units of
// 1024 (1) or of 1,024,000 (2); 0 for any other unit or a folder that does
// not exist. All free bytes count, those reserved for the superuser too.
double FreeSpace(const QString &strDisco, int enumUnidades);

// The machine's host name into rpsComputerName; false (the argument left as
// it was) when the system gives none.
bool GetMachineName(QVariant &rpsComputerName);

// Switches the current screen to the display size Comprimento x Altura,
// keeping its rotation and refresh rate, not saved (X11 only, through
// XRandR). Without such a size, or on a platform other than X11 (Wayland,
// offscreen), it does nothing.
void MudaResolucao(int Comprimento, int Altura);

// Splits MCommand at blanks into Argv(1..Argc), element 0 left empty: a
// piece ends at a blank and the character after a blank never separates; a
// command without blanks gives Argc 1 and the whole command (possibly "") as
// element 1.
void GetArg(const QString &MCommand, QStringList &Argv, short &Argc);

namespace detail {

// The paper-size code of a page size.
short paperSizeCode(QPageSize::PageSizeId id);
// A byte count in the unit of FreeSpace.
double inUnits(qint64 bytes, int enumUnidades);
// The free bytes of the mounted file system holding path, from the mount
// table; none when no mount point is listed for it.
std::optional<qint64> mountFreeBytes(const QString &path);
// The free bytes statvfs gives for path; none when it fails.
std::optional<qint64> statvfsFreeBytes(const QString &path);
// The free bytes of an existing path: from fromMounts, else from statvfs on
// the path itself; none for a path that does not exist.
std::optional<qint64> freeBytes(const QString &path,
                                const std::function<std::optional<qint64>(const QString &)> &fromMounts);
// The text cut before its first NUL (written back), returned trimmed.
QString StripNulls(QString &OriginalStr);
// Bytes 1 to 32 of a 0-based array of 33 (Windows-1252), through StripNulls.
QString BytesToString(const QByteArray &bytes);

} // namespace detail

} // namespace zp::Tessun
