/*
 * Answers system questions: a printer's default paper size as a short code, a disk's free space in
 * chosen units, the host name, a screen resolution change through XRandR when its headers are
 * present at build time, and the splitting of a command on blanks. The helpers sit in detail so
 * they can be called alone. freeBytes takes its mount lookup as a function, with a statvfs
 * fallback after it. Failures give neutral results (false, 0, or nothing changed) rather than
 * errors.
 */
#include "common/ui/systemqueries.h"

#include "common/text/strings.h"
#include "platform/ansi.h"
#include "platform/core/log.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrinterInfo>
#include <QStorageInfo>
#include <QSysInfo>

#include <sys/statvfs.h>

#if __has_include(<X11/extensions/Xrandr.h>)
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#define ZP_HAVE_XRANDR 1
#endif

namespace zp::Tessun {

namespace detail {

// Any size not listed, custom ones included, gives 256.
short paperSizeCode(QPageSize::PageSizeId id) {
    switch (id) {
    case QPageSize::A4: return 9;
    case QPageSize::Letter: return 1;
    case QPageSize::Tabloid: return 3;
    case QPageSize::A5: return 11;
    case QPageSize::FanFoldGerman: return 40;
    case QPageSize::Legal: return 5;
    case QPageSize::A3: return 8;
    default: return 256;
    }
}

// Unit 0 is bytes and 1 is units of 1024 bytes; 2 divides by 1024000, so 2048000 bytes gives 2.0.
// Any other unit gives 0.
double inUnits(qint64 bytes, int enumUnidades) {
    switch (enumUnidades) {
    case 0: return double(bytes);
    case 1: return double(bytes) / 1024.0;
    case 2: return double(bytes) / 1024000.0;
    default: return 0;
    }
}

// Truncates at the first NUL, writing the cut back into the argument, then trims blanks only from
// the returned copy.
QString StripNulls(QString &OriginalStr) {
    const qsizetype nul = OriginalStr.indexOf(QChar(0));
    if (nul >= 0)
        OriginalStr.truncate(nul);
    return text::trimBlanks(OriginalStr);
}

QString BytesToString(const QByteArray &bytes) {
    // Converts the 32 bytes after the first through ansi::toUnicode; a shorter array gives fewer.
    QString s = ansi::toUnicode(bytes.mid(1, 32));
    return StripNulls(s);
}

} // namespace detail

bool GetPrinterSettings(const QString &szPrinterName, int hdc, short &PaperSize) {
    Q_UNUSED(hdc);
    // An unknown or empty name sets PaperSize to 0 and returns false.
    const QPrinterInfo info = QPrinterInfo::printerInfo(szPrinterName);
    if (info.isNull() || szPrinterName.isEmpty()) {
        PaperSize = 0;
        return false;
    }
    PaperSize = detail::paperSizeCode(info.defaultPageSize().id());
    return true;
}

QString FillListaPrinterPaperSize() {
    // Entries are code:caption pairs, each ended by a semicolon.
    return QStringLiteral(
        "9:A4 210x297mm;40:Letter 8.5x12;1:Letter 8.5x11;3:Tabloid 11x17;11:A5 148x210;256:Definido;");
}

namespace detail {

std::optional<qint64> mountFreeBytes(const QString &path) {
    const QStorageInfo storage(path);
    // A path not valid or not ready gives no answer, leaving freeBytes to try statvfs.
    if (!storage.isValid() || !storage.isReady())
        return std::nullopt;
    return storage.bytesFree();
}

std::optional<qint64> statvfsFreeBytes(const QString &path) {
    struct statvfs buf = {};
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &buf) != 0)
        return std::nullopt;
    // Free blocks times the fragment size, reserved blocks included.
    return qint64(buf.f_bfree) * qint64(buf.f_frsize);
}

std::optional<qint64> freeBytes(const QString &path,
                                const std::function<std::optional<qint64>(const QString &)> &fromMounts) {
    // A missing path gives no answer at once, so neither lookup is tried.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    if (const auto bytes = fromMounts(path))
        return bytes;
    // A root missing from the mount table (a chroot, a container) still
    // answers statvfs.
    return statvfsFreeBytes(path);
}

} // namespace detail

double FreeSpace(const QString &strDisco, int enumUnidades) {
    const auto bytes = detail::freeBytes(strDisco, detail::mountFreeBytes);
    // No answer from either lookup gives 0, the same as a full disk.
    if (!bytes)
        return 0;
    return detail::inUnits(*bytes, enumUnidades);
}

bool GetMachineName(QVariant &rpsComputerName) {
    const QString name = QSysInfo::machineHostName();
    // The variant is set only on success; an empty host name leaves it untouched.
    if (name.isEmpty())
        return false;
    rpsComputerName = name;
    return true;
}

void MudaResolucao(int Comprimento, int Altura) {
#ifdef ZP_HAVE_XRANDR
    // Does nothing unless built with XRandR and running on the xcb platform.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return;
    const Window root = DefaultRootWindow(display);
    XRRScreenConfiguration *config = XRRGetScreenInfo(display, root);
    if (!config)
        return;
    int sizeCount = 0;
    XRRScreenSize *sizes = XRRConfigSizes(config, &sizeCount);
    int match = -1;
    // The last size with exactly these pixel dimensions wins; no match changes nothing.
    for (int i = 0; i < sizeCount; ++i)
        if (sizes[i].width == Comprimento && sizes[i].height == Altura)
            match = i;
    if (match >= 0) {
        Rotation rotation = 0;
        XRRConfigCurrentConfiguration(config, &rotation);
        const short rate = XRRConfigCurrentRate(config);
        int rateCount = 0;
        const short *rates = XRRConfigRates(config, match, &rateCount);
        // Keeps the current refresh rate when the new size offers it, else lets XRandR choose; the
        // current rotation is kept either way.
        bool keepRate = false;
        for (int i = 0; i < rateCount; ++i)
            keepRate = keepRate || rates[i] == rate;
        const Status status = keepRate
                                  ? XRRSetScreenConfigAndRate(display, config, root, match, rotation, rate, CurrentTime)
                                  : XRRSetScreenConfig(display, config, root, match, rotation, CurrentTime);
        // A refusal is only logged.
        if (status != Success)
            log::debug(zpCommon(),
                       QStringLiteral("MudaResolucao: the display refused %1x%2").arg(Comprimento).arg(Altura));
    }
    XRRFreeScreenConfigInfo(config);
#else
    Q_UNUSED(Comprimento);
    Q_UNUSED(Altura);
#endif
}

// Argv[0] stays empty and arguments start at 1. With no blanks, or a command over 32767
// characters, the whole command is Argv[1] with Argc 1.
void GetArg(const QString &MCommand, QStringList &Argv, short &Argc) {
    const qsizetype blanks = MCommand.size() > 32767 ? 0 : MCommand.count(u' ');
    if (blanks == 0) {
        Argv = QStringList{QString(), MCommand};
        Argc = 1;
        return;
    }
    Argv = QStringList();
    // One slot per blank, plus slot 0 and the last piece.
    for (qsizetype i = 0; i < blanks + 2; ++i)
        Argv << QString();
    Argc = short(qMin<qsizetype>(blanks + 1, 32767));
    qsizetype index = 1;
    qsizetype start = 0;
    // For example, "a b  c" has 3 blanks and gives Argv "", "a", "b", " c", "" with Argc 4. The
    // blank at index 4 directly follows another, so it is skipped and stays in the last piece.
    for (qsizetype p = 0; p < MCommand.size(); ++p) {
        if (MCommand.at(p) != u' ')
            continue;
        Argv[index] = text::trimBlanks(MCommand.mid(start, p - start));
        ++index;
        start = p + 1;
        ++p; // the character after a blank never separates
    }
    // The last piece is not trimmed.
    Argv[index] = MCommand.mid(start);
}

} // namespace zp::Tessun
