/*
 * Drives a print engine through a millimetre-based API, turning every position and size into twips
 * at 56.7 per mm before handing it to the engine. Init opens an item log, binds either a fresh
 * ZVSPrint window's engine or one the caller gives, sets default margins and font, and starts the
 * document. The drawing members (r, c, L, m, pBox, pLine, pCircle, PDrawImg and the box helpers)
 * then write on it and record text in the log. Show ends the document, stamps page numbers, and
 * either hands the window and log over for preview or prints directly. As the engine's observer it
 * restores the left margin, saved font and any running paragraph on each page change. Many members
 * run their steps through guarded, which logs a failing step and goes on instead of throwing.
 */
#include "printing/cPrinter.h"

#include "common/text/numbers.h"
#include "common/text/strings.h"
#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/ui/dialogs.h"
#include "printing/ZVSPrint.h"
#include "printing/printedtext.h"
#include "printing/progress.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cfenv>
#include <cmath>
#include <limits>

namespace zp {

namespace {

// Twips per millimetre, rounded; for example 6.5 mm becomes 368.55 twips and 10 mm becomes 567.
constexpr double TwipsPerMm = 56.7;

// Used by number, so an absent or non-finite millimetre value fails with TypeMismatch before the
// engine is touched.
[[noreturn]] void throwTypeMismatch() { throw Error(errors::TypeMismatch); }

// Puts the engine's pen width back on every exit.
class PenWidthGuard {
public:
    // The width is read when the guard is built, so it must be created before the member changes
    // the pen width.
    explicit PenWidthGuard(printing::PrintEngine &engine) : m_engine(engine), m_saved(engine.penWidth()) {}
    // An Error while restoring is only logged, because an exception leaving a destructor during
    // unwinding would end the program.
    ~PenWidthGuard() {
        try {
            m_engine.setPenWidth(m_saved);
        } catch (const Error &e) {
            log::warning(zpPrinting(), QStringLiteral("cPrinter: pen width not put back: ") + e.description());
        }
    }

private:
    printing::PrintEngine &m_engine;
    double m_saved;
};

// Runs one step of a member that skips a failing step and goes on.
template <typename Step>
bool guarded(const char *what, Step step) {
    // Returns true only when the step ran to the end; an Error or std::exception is logged with
    // the member name and swallowed, while any other exception type still propagates.
    try {
        step();
        return true;
    } catch (const Error &e) {
        log::warning(zpPrinting(),
                     QStringLiteral("cPrinter %1: step skipped: %2").arg(QLatin1String(what), e.description()));
    } catch (const std::exception &e) {
        log::warning(
            zpPrinting(),
            QStringLiteral("cPrinter %1: step skipped: %2").arg(QLatin1String(what), QString::fromLocal8Bit(e.what())));
    }
    return false;
}

// The six margins, saved and put back.
struct Margins {
    // Held in the engine's units (twips), exactly as read, so restore puts back the same values
    // without rounding.
    double left, right, bottom, footer, header, top;
    explicit Margins(const printing::PrintEngine &e)
        : left(e.marginLeft()),
          right(e.marginRight()),
          bottom(e.marginBottom()),
          footer(e.marginFooter()),
          header(e.marginHeader()),
          top(e.marginTop()) {}
    void restore(printing::PrintEngine &e) const {
        e.setMarginLeft(left);
        e.setMarginRight(right);
        e.setMarginBottom(bottom);
        e.setMarginFooter(footer);
        e.setMarginHeader(header);
        e.setMarginTop(top);
    }
};

// Item log alignment from an engine alignment code.
qint32 logAlignment(int code) {
    // Codes 1, 4 and 7 give 1; 2, 5 and 8 give 2; 9, 10 and 11 give 3; any other code gives 0. For
    // example engine code 5 is logged as 2.
    switch (code) {
    case 1:
    case 4:
    case 7: return 1;
    case 2:
    case 5:
    case 8: return 2;
    case 9:
    case 10:
    case 11: return 3;
    default: return 0;
    }
}

} // namespace

// Picture slot 0 starts as an empty image, so pictures added by PNewImg are numbered from 1.
cPrinter::cPrinter() : m_pictures(1) {}

// Pictures go first, then the engine observation, then the window, so no engine notification
// reaches this object while the window is being let go.
cPrinter::~cPrinter() {
    m_pictures.clear();
    unbind();
    releasePreview();
}

// Any earlier observation is dropped first, so at most one engine notifies this object; a null
// engine leaves it unbound.
void cPrinter::bindEngine(printing::PrintEngine *engine) {
    unbind();
    if (engine)
        m_observation =
            std::make_unique<printing::EngineObservation>(*engine, static_cast<PrintEngineObserver &>(*this));
}

void cPrinter::unbind() { m_observation.reset(); }

// nullptr when no preview window is held, including after Show has been run with a caller's
// engine.
ZVSPrint *cPrinter::previewWindow() const { return m_preview.data(); }

// The printer's own log wins; once Show has handed the log to the window, the window answers
// instead. Either way an incomplete log yields an empty path.
QString cPrinter::itemLogPath() const {
    if (m_log)
        return m_log->isComplete() ? m_log->path() : QString();
    return m_preview ? m_preview->itemLogPath() : QString();
}

// Without a window, the grid opens with no parent on the printer's own log path, named after the
// document.
void cPrinter::ExportExcel() {
    if (m_preview)
        m_preview->ExportExcel();
    else
        ZVSPrint::showExportGrid(itemLogPath(), nullptr, m_documentName);
}

// The member is cleared before the window is touched, so nothing reaching back through m_preview
// sees a window being let go. A visible window is deleted when it closes; a hidden one is deleted
// by the event loop.
void cPrinter::releasePreview() {
    if (!m_preview)
        return;
    ZVSPrint *window = m_preview.data();
    m_preview.clear();
    // An open preview lives on with its own hold on the document.
    if (window->isVisible())
        window->setAttribute(Qt::WA_DeleteOnClose);
    else
        window->deleteLater();
}

// Also the conversion of twips to a 32-bit number.
qint32 cPrinter::wholeMm(double mm) {
    // Rounds to nearest with ties to even under FE_TONEAREST, whatever rounding mode the caller
    // had, and then puts that mode back: 2.5 gives 2, 3.5 gives 4, 368.55 twips gives 369.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(mm);
    std::fesetround(mode);
    // A NaN fails both comparisons, so it throws Overflow just like a value outside the qint32
    // range.
    if (!(rounded >= double(std::numeric_limits<qint32>::min()) &&
          rounded <= double(std::numeric_limits<qint32>::max())))
        throw Error(errors::Overflow);
    return qint32(rounded);
}

QString cPrinter::printedText(const QVariant &value) { return printing::printedText(value); }

// ---- item log

void cPrinter::OpenItemLog() {
    // The log is named after the running program's base name, with a fixed name when that comes
    // out empty.
    QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (program.isEmpty())
        program = QStringLiteral("zpontivo");
    // A second log replaces the first, which is of no use any more.
    m_log.reset();
    m_log = printing::ItemLog::create(program, QTime::currentTime());
}

// Silently does nothing without an open log; ItemKind and TextAlign are narrowed to qint16 and the
// item key is built from the page and the x position.
void cPrinter::AppendPrintedItem(const QVariant &Content, float PosX, float PosY, qint32 PageNo,
                                 const QString &FontName, qint16 FontSize, bool FontUnderline, bool FontBold,
                                 bool FontItalic, qint32 ItemKind, qint32 TextAlign) {
    if (!m_log)
        return;
    printing::PrintedItem item;
    item.PosX = PosX;
    item.PosY = PosY;
    item.Content = Content;
    item.PageNo = PageNo;
    item.ItemKey = printing::itemlog::itemKey(PageNo, PosX);
    item.FontName = FontName;
    item.FontSize = FontSize;
    item.FontUnderline = FontUnderline;
    item.FontBold = FontBold;
    item.FontItalic = FontItalic;
    item.ItemKind = qint16(ItemKind);
    item.TextAlign = qint16(TextAlign);
    m_log->append(item);
}

void cPrinter::CloseItemLog() {
    if (m_log)
        m_log->close();
}

// Page and font come from the engine's current state; the font size goes through wholeMm only for
// rounding, so 8.5 is logged as 8.
void cPrinter::logText(const QVariant &content, float x, float y, qint32 kind, qint32 align) {
    printing::PrintEngine &e = engine();
    AppendPrintedItem(content, x, y, e.currentPage(), e.fontName(), qint16(wholeMm(e.fontSize())), e.fontUnderline(),
                      e.fontBold(), e.fontItalic(), kind, align);
}

// ---- properties

double cPrinter::JumpLine() const { return ConvertTWmm(m_jumpLine); }

// Stored in twips; an empty value throws TypeMismatch through number, so the jump line cannot be
// cleared here.
void cPrinter::setJumpLine(std::optional<double> mm) { m_jumpLine = ConvertmmTW(mm); }

// Gives 0 when no initial line was set, instead of throwing as JumpLine does through number.
double cPrinter::InicialLine() const { return m_inicialLine ? ConvertTWmm(m_inicialLine) : 0.0; }

void cPrinter::setInicialLine(std::optional<double> mm) { m_inicialLine = ConvertmmTW(mm); }

// ---- document

qint32 cPrinter::Init(printing::PrintEngine *VPrinter, const QString &Nome, qint16 MODAL, QString &&PrtScreen,
                      std::optional<qint32> POri, std::optional<qint32> PPaper, bool PhisicalPage,
                      std::optional<double> PageHeight, std::optional<double> PageWidth) {
    // Lets a temporary be passed; the blank-to-"S" default written by the other overload then
    // lands in this local copy.
    QString prt = std::move(PrtScreen);
    return Init(VPrinter, Nome, MODAL, prt, POri, PPaper, PhisicalPage, PageHeight, PageWidth);
}

// The caller's PrtScreen is rewritten to "S" when blank. Any Error or std::exception from any step
// is shown in a critical message box and -1 is returned, leaving whatever was set before the
// failure in place.
qint32 cPrinter::Init(printing::PrintEngine *VPrinter, const QString &Nome, qint16 MODAL, QString &PrtScreen,
                      std::optional<qint32> POri, std::optional<qint32> PPaper, bool PhisicalPage,
                      std::optional<double> PageHeight, std::optional<double> PageWidth) {
    QString reason;
    try {
        OpenItemLog();
        if (text::trimBlanks(PrtScreen).isEmpty())
            PrtScreen = QStringLiteral("S");
        // Without a caller's engine the printer makes its own window and binds that window's
        // engine; with one, any earlier window is let go and the caller's engine is used.
        if (!VPrinter) {
            releasePreview();
            auto *window = new ZVSPrint;
            window->setWindowTitle(Nome);
            m_preview = window;
            bindEngine(&window->engine());
            m_ownPreview = true;
        } else {
            bindEngine(VPrinter);
            releasePreview();
            m_ownPreview = false;
        }
        m_documentName = Nome;
        printing::PrintEngine &e = engine();
        e.setDeviceName(m_deviceName);
        e.setPreview(true);
        e.setDocumentName(Nome);
        // Only "S" means screen preview; any other value turns direct printing off on the engine
        // and Show will print through engine().print.
        if (PrtScreen == QLatin1String("S")) {
            m_screenPreview = true;
        } else {
            m_screenPreview = false;
            e.setDirectPrinting(false);
        }
        // Arguments are top, left, bottom, right, header, footer: 6.5 mm top and left, 7 mm right,
        // the rest 0.
        SetMargens(6.5, 6.5, 0.0, 7.0, 0.0, 0.0);
        m_modal = MODAL;
        e.setPhysicalPage(PhisicalPage);
        e.setStartSetting(0, 2);
        e.setStartSetting(1, 0);
        if (PPaper)
            e.setPaperSize(*PPaper);
        // Either size switches the paper to User and both are converted, so when only one is given
        // the other throws TypeMismatch and Init returns -1.
        if (PageHeight || PageWidth) {
            e.setPaperSize(printing::paper::User);
            e.setPageHeight(ConvertmmTW(PageHeight));
            e.setPageWidth(ConvertmmTW(PageWidth));
        }
        if (POri)
            e.setOrientation(*POri);
        // Kept in twips though rounded by wholeMm: a 6.5 mm left margin (368.55 twips) is stored
        // as 369 and put back on every page change.
        m_documentLeft = wholeMm(e.marginLeft());
        // Without a jump line the page height in twips is used, so layoutLine only reacts once the
        // row goes past the page height.
        if (!m_jumpLine)
            m_jumpLine = e.pageHeight();
        e.startDoc();
        // The default font is set after startDoc.
        e.setFontName(QStringLiteral("Times New Roman"));
        e.setFontSize(8);
        e.setFontBold(false);
        e.setFontItalic(false);
        e.setFontUnderline(false);
        e.setFontStrikethru(false);
        return 0;
    } catch (const Error &e) {
        reason = e.description();
    } catch (const std::exception &e) {
        reason = QString::fromLocal8Bit(e.what());
    }
    ui::messageBox(QStringLiteral("Impressão de Documentos.") + QLatin1Char('\r') + reason, ui::mb::Critical);
    return -1;
}

// Always returns 0; each step runs through guarded, so failures are only logged.
qint32 cPrinter::Show(bool Maximize, qint32 ZoomMode, bool EndDoc) {
    // A closing preview lets go of CPrint; this object lives on to the end of Show.
    const std::shared_ptr<cPrinter> self = weak_from_this().lock();
    if (EndDoc)
        guarded("Show", [&] { engine().endDoc(); });
    // Each page gets an overlay with "Página: p / n" right-aligned at row mY() - 5 mm and column
    // mX(), then the preview goes back to page 1.
    if (m_printPageNumbers) {
        qint32 pages = 0;
        guarded("Show", [&] { pages = engine().pageCount(); });
        for (qint32 p = 1; p <= pages; ++p) {
            guarded("Show", [&] {
                printing::PrintEngine &e = engine();
                e.setPreviewPage(p);
                e.startOverlay(p, true);
                e.setMarginBottom(0);
                r(QStringLiteral("Página: %1 / %2").arg(p).arg(pages), mY() - 5, mX());
                e.endOverlay();
            });
        }
        guarded("Show", [&] { engine().setPreviewPage(1); });
    }
    bool printed = false;
    // Preview only applies to a window this printer made; a caller's engine or a non-"S" PrtScreen
    // goes to printing.
    if (m_screenPreview && m_ownPreview && m_preview) {
        if (Maximize) {
            guarded("Show", [&] { m_preview->setWindowState(m_preview->windowState() | Qt::WindowMaximized); });
            guarded("Show", [&] { engine().setZoomMode(ZoomMode); });
        }
        guarded("Show", [&] { CloseItemLog(); });
        // The window holds this printer through CPrint, so a caller may drop its own pointer while
        // a modeless window is still open.
        guarded("Show", [&] { m_preview->CPrint = weak_from_this().lock(); });
        guarded("Show", [&] {
            // The log is handed over only for modal values 0 and 1; for any other value it stays
            // with the printer.
            if (m_modal == 1 || m_modal == 0) {
                // The window keeps the log while it is open and deletes it when it closes.
                if (m_log)
                    m_preview->adoptItemLog(std::move(m_log));
            }
            if (m_modal == 1) {
                ui::execDialog(*m_preview);
                // m_preview is read again after the dialog returns, since it may no longer point
                // to a window by then.
                if (m_preview)
                    m_preview->CPrint.reset();
            } else if (m_modal == 0) {
                m_preview->show();
            } else {
                // A window that cannot be shown keeps no hold on its printer.
                m_preview->CPrint.reset();
                throw Error(errors::InvalidProcedureCall);
            }
        });
    } else {
        guarded("Show", [&] { CloseItemLog(); });
        guarded("Show", [&] {
            engine().print(false);
            printed = true;
        });
    }
    // The log is dropped only after a successful print; after preview it lives on in the window
    // or, for an unshowable window, here.
    if (printed)
        m_log.reset();
    return 0;
}

qint32 cPrinter::PNP() {
    engine().newPage();
    return 0;
}

// Returns true without a progress window when the engine is not in preview or is a caller's
// engine. A false from ActInfo closes the progress window and is passed on.
bool cPrinter::Wait() {
    printing::PrintEngine &e = engine();
    if (!e.preview() || !m_ownPreview)
        return true;
    const QString info = QStringLiteral("Imprimindo Página ") + QString::number(e.currentPage());
    if (printing::progressWindow().ActInfo(info, m_documentName))
        return true;
    printing::progressWindow().close();
    return false;
}

// Cursor position in whole millimetres, ties to even; for example currentX 567 twips gives 10.
qint32 cPrinter::CurX() const { return wholeMm(ConvertTWmm(engine().currentX())); }

qint32 cPrinter::CurY() const { return wholeMm(ConvertTWmm(engine().currentY())); }

// Printable width in whole mm: a 200 mm page (11340 twips) with both side margins at 6.5 mm gives
// 187.
qint32 cPrinter::mX() const {
    const printing::PrintEngine &e = engine();
    return wholeMm(ConvertTWmm(e.pageWidth() - e.marginLeft() - e.marginRight()));
}

// Printable height in whole mm, with the header and footer margins taken off as well as the top
// and bottom.
qint32 cPrinter::mY() const {
    const printing::PrintEngine &e = engine();
    return wholeMm(
        ConvertTWmm(e.pageHeight() - e.marginTop() - e.marginBottom() - e.marginHeader() - e.marginFooter()));
}

// Argument order is top, left, bottom, right, header, footer; an absent one leaves its margin as
// it is, while a non-finite one throws TypeMismatch.
qint32 cPrinter::SetMargens(std::optional<double> t, std::optional<double> L, std::optional<double> b,
                            std::optional<double> r, std::optional<double> h, std::optional<double> f) {
    printing::PrintEngine &e = engine();
    if (t)
        e.setMarginTop(ConvertmmTW(t));
    if (L)
        e.setMarginLeft(ConvertmmTW(L));
    if (b)
        e.setMarginBottom(ConvertmmTW(b));
    if (r)
        e.setMarginRight(ConvertmmTW(r));
    if (h)
        e.setMarginHeader(ConvertmmTW(h));
    if (f)
        e.setMarginFooter(ConvertmmTW(f));
    return 0;
}

// Null pointers are skipped; the others receive millimetres as float, unrounded.
qint32 cPrinter::GetMargens(float *t, float *L, float *b, float *r, float *h, float *f) const {
    const printing::PrintEngine &e = engine();
    if (t)
        *t = ConvertTWmm(e.marginTop());
    if (L)
        *L = ConvertTWmm(e.marginLeft());
    if (b)
        *b = ConvertTWmm(e.marginBottom());
    if (r)
        *r = ConvertTWmm(e.marginRight());
    if (h)
        *h = ConvertTWmm(e.marginHeader());
    if (f)
        *f = ConvertTWmm(e.marginFooter());
    return 0;
}

// The paper becomes User even when both sizes are absent; each given size is converted separately.
qint32 cPrinter::SetPageSize(std::optional<double> Height, std::optional<double> Width) {
    printing::PrintEngine &e = engine();
    e.setPaperSize(printing::paper::User);
    if (Height)
        e.setPageHeight(ConvertmmTW(Height));
    if (Width)
        e.setPageWidth(ConvertmmTW(Width));
    return 0;
}

qint32 cPrinter::GetPageSize(float *Height, float *Width) const {
    const printing::PrintEngine &e = engine();
    if (Height)
        *Height = ConvertTWmm(e.pageHeight());
    if (Width)
        *Width = ConvertTWmm(e.pageWidth());
    return 0;
}

// Pictures return to the single empty slot, so numbering starts again from 1.
void cPrinter::LimpaTudo() {
    releasePreview();
    unbind();
    m_pictures.assign(1, QImage());
}

// ---- page notifications

void cPrinter::layoutLine(printing::PrintEngine &e) {
    // Acts once the row goes past the jump line, outside page ending. It saves the font for the
    // next page and raises the bottom margin so the printable area ends there: a 250 mm jump line
    // (14175 twips) on a 297 mm page (16839.9 twips) gives a bottom margin of 2664.9 twips, 47 mm.
    if (!m_jumpLine || m_pageEnding || !(e.currentY() > *m_jumpLine))
        return;
    m_savedFont = {e.fontName(), e.fontSize(), e.fontBold(), e.fontItalic(), e.fontUnderline()};
    e.setMarginBottom(e.pageHeight() - *m_jumpLine);
}

// m_pageEnding is set for the whole handler and reset by the local object's destructor even if
// PageEnd throws, so rows printed by PageEnd never trigger layoutLine.
void cPrinter::pageEnded(printing::PrintEngine &e) {
    m_pageEnding = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_pageEnding};
    // The document's left margin is put back before PageEnd runs, so a footer prints against it
    // rather than a paragraph's indent.
    e.setMarginLeft(m_documentLeft);
    qint32 page = e.currentPage();
    if (PageEnd)
        PageEnd(page);
    // A paragraph that m is printing gets its own left edge back so its remaining lines keep their
    // indent.
    if (m_paragraphRunning) {
        e.setMarginLeft(m_paragraphLeft);
        e.setCurrentX(m_paragraphLeft);
    }
}

// PageBegin sees the document's left margin; the font saved by layoutLine is then put back, if its
// name is not blank.
void cPrinter::pageStarted(printing::PrintEngine &e) {
    e.setMarginLeft(m_documentLeft);
    qint32 page = e.currentPage();
    if (PageBegin)
        PageBegin(page);
    if (!text::trimBlanks(m_savedFont.name).isEmpty()) {
        e.setFontName(m_savedFont.name);
        e.setFontSize(m_savedFont.size);
        e.setFontBold(m_savedFont.bold);
        e.setFontItalic(m_savedFont.italic);
        e.setFontUnderline(m_savedFont.underline);
    }
    // A running paragraph goes on at the initial line (twips, 0 when unset) and its own left edge.
    if (m_paragraphRunning) {
        e.setMarginLeft(m_paragraphLeft);
        e.setCurrentY(m_inicialLine.value_or(0));
        e.setCurrentX(m_paragraphLeft);
    }
}

// Only a window this printer made uses the progress window; events are let run once it closes.
void cPrinter::documentEnded(printing::PrintEngine &e) {
    if (e.preview() && m_ownPreview) {
        printing::progressWindow().close();
        ui::letEventsRun();
    }
}

// ---- text boxes

QString cPrinter::TruncateToWidth(const QString &text, double width, bool dots) const {
    // Width is in twips. Characters are dropped from the end one at a time until the prefix plus
    // "..." fits. When not even one character fits, the first character plus the tail is returned
    // anyway.
    const printing::PrintEngine &e = engine();
    if (!(e.textWidth(text) > width))
        return text;
    const QString tail = dots ? QStringLiteral("...") : QString();
    for (qsizetype n = text.size(); n >= 1; --n) {
        const QString candidate = text.left(n) + tail;
        if (!(e.textWidth(candidate) > width))
            return candidate;
    }
    return text.left(1) + tail;
}

// Used by m to write a line spacing as text followed by "mm".
QString cPrinter::DecimalPointText(Currency value) { return Tessun::CurToSQL(value); }

// Shared body of r, c and L. For r and L each step runs through guarded, so a failing step is
// logged and later steps still run; for c a failure propagates out. Linha is the bottom of the box
// and the margins are put back at the end when they were saved.
void cPrinter::lineBox(Box kind, const QVariant &content, std::optional<double> Linha, std::optional<double> Coluna,
                       std::optional<double> size, std::optional<double> Height, bool Fil, bool Pontinhos,
                       bool alignGiven) {
    const bool skip = kind != Box::Centre;
    auto step = [&](auto body) {
        if (skip)
            guarded(kind == Box::Right ? "r" : "L", body);
        else
            body();
    };
    std::optional<Margins> margins;
    step([&] { margins.emplace(engine()); });
    step([&] {
        // For the log only: a centred box without a column is recorded at half the printable
        // width.
        const float x = kind == Box::Centre && !Coluna ? float(mX() / 2.0) : float(number(Coluna));
        logText(content, x, float(number(Linha)), 1, kind == Box::Right ? 2 : kind == Box::Centre ? 1 : 0);
    });
    QString text = printedText(content);
    double width = 0, height = 0, left = 0, top = 0;
    step([&] {
        printing::PrintEngine &e = engine();
        bool sized = false;
        if (kind == Box::Centre) {
            if (size) {
                // For c, size is the right end of the span, so width = span end - start; for
                // example columns 46 to 50 give 4 mm (226.8 twips).
                width = double(ConvertmmTW(size)) - double(ConvertmmTW(Coluna.value_or(0)));
                text = TruncateToWidth(text, width, true);
                sized = true;
            }
        } else if (size && number(size) > 0) {
            width = ConvertmmTW(size);
            sized = true;
            // A left box with a height is word-wrapped into the hole by FitMemoToHole with an
            // ellipsis, and the part that does not fit is dropped.
            if (kind == Box::Left && Height) {
                QString rest;
                text = FitMemoToHole(text, wholeMm(number(Height)), wholeMm(number(size)), rest, true, false, 0);
            } else {
                text = TruncateToWidth(text, width, kind == Box::Right || Pontinhos);
            }
        }
        if (!sized)
            width = e.textWidth(text);
        height = Height ? double(ConvertmmTW(Height)) : e.textHeight(text);
        switch (kind) {
        // Coluna is the right edge, less a 1 mm gap: column 100 mm with a 20 mm wide text puts the
        // left edge 79 mm in from the left margin.
        case Box::Right: left = e.marginLeft() + ConvertmmTW(Coluna) - ConvertmmTW(1.0) - width; break;
        case Box::Centre: {
            const double from = ConvertmmTW(Coluna.value_or(0));
            const double to = size ? double(ConvertmmTW(size)) : e.pageWidth() - e.marginLeft() - e.marginRight();
            // Centred on the midpoint of the span from Coluna to size, or to the full printable
            // width when size is absent.
            left = e.marginLeft() + from + (to - from) / 2 - width / 2;
            break;
        }
        case Box::Left: left = e.marginLeft() + ConvertmmTW(Coluna); break;
        }
        // Linha is the bottom: row 20 mm with a 5 mm high box puts the top at marginTop + 1134 -
        // 283.5 twips.
        top = e.marginTop() + ConvertmmTW(Linha) - height;
    });
    step([&] {
        printing::PrintEngine &e = engine();
        const int saved = e.textAlign();
        // L keeps the caller's alignment when one was given (m passes Align); otherwise the
        // alignment is forced for the box and the old one is put back after.
        if (kind != Box::Left || !alignGiven)
            e.setTextAlign(kind == Box::Right ? 8 : kind == Box::Centre ? 1 : 6);
        e.textBox(text, left, top, width, height, Fil);
        e.setTextAlign(saved);
    });
    if (margins)
        step([&] { margins->restore(engine()); });
}

// Pontinhos is passed as true but plays no part for a right box, which always truncates with an
// ellipsis.
qint32 cPrinter::r(const QVariant &strToPrint, std::optional<double> Linha, std::optional<double> Coluna,
                   std::optional<double> Wid, std::optional<double> Height, bool Fil) {
    lineBox(Box::Right, strToPrint, Linha, Coluna, Wid, Height, Fil, true, false);
    return 0;
}

qint32 cPrinter::c(const QVariant &strToPrint, std::optional<double> Linha, std::optional<double> Coluna,
                   std::optional<double> Coluna2, std::optional<double> Height, bool Fil) {
    lineBox(Box::Centre, strToPrint, Linha, Coluna, Coluna2, Height, Fil, true, false);
    return 0;
}

// Only the presence of AlignForMemo matters: it keeps the engine's current alignment instead of
// forcing 6.
qint32 cPrinter::L(const QVariant &strToPrint, std::optional<double> Linha, std::optional<double> Coluna,
                   std::optional<double> Wid, std::optional<double> Height, bool Fil, bool Pontinhos,
                   std::optional<QVariant> AlignForMemo) {
    lineBox(Box::Left, strToPrint, Linha, Coluna, Wid, Height, Fil, Pontinhos, AlignForMemo.has_value());
    return 0;
}

// Returns the row after printing in whole mm, read through guarded, so 0 when that read fails.
qint32 cPrinter::m(const QVariant &StringToPrint, std::optional<double> Y, std::optional<double> X,
                   std::optional<double> Height, std::optional<double> Width, qint32 Align, bool Fil,
                   std::optional<double> LineDistance, bool SetIndentFirstToZero) {
    const QString text = printedText(StringToPrint);
    // With a height, the text goes into a fixed box through L, whose bottom row is Y + Height,
    // with Align kept by passing it as AlignForMemo.
    if (Height) {
        std::optional<int> saved;
        guarded("m", [&] {
            saved = engine().textAlign();
            engine().setTextAlign(Align);
        });
        std::optional<double> bottom;
        guarded("m", [&] { bottom = number(Y) + number(Height); });
        L(StringToPrint, bottom, X, Width, Height, Fil, true, QVariant(Align));
        if (saved)
            guarded("m", [&] { engine().setTextAlign(*saved); });
    } else {
        // Without a height, the text flows as a paragraph from row Y, X mm in from the left
        // margin, and may run onto further pages.
        double h = 0, width = 0, savedLeft = 0, savedRight = 0;
        int savedAlign = 0;
        bool saved = false;
        guarded("m", [&] { h = engine().textHeight(text); });
        guarded("m", [&] {
            const printing::PrintEngine &e = engine();
            width =
                Width ? double(ConvertmmTW(Width)) : e.pageWidth() - e.marginLeft() - e.marginRight() - ConvertmmTW(X);
        });
        guarded("m", [&] {
            const printing::PrintEngine &e = engine();
            savedLeft = e.marginLeft();
            savedRight = e.marginRight();
            savedAlign = e.textAlign();
            saved = true;
        });
        guarded("m", [&] {
            printing::PrintEngine &e = engine();
            e.setCurrentX(e.marginLeft() + ConvertmmTW(X));
            // The cursor goes one text height above Y, because Y is taken as the bottom of the
            // first line.
            e.setCurrentY(ConvertmmTW(Y) - h);
        });
        guarded("m", [&] {
            printing::PrintEngine &e = engine();
            e.setMarginLeft(e.currentX());
            // The right margin is set so the right edge lands at the old left margin + X + width.
            e.setMarginRight(e.pageWidth() - (savedLeft + ConvertmmTW(X) + width));
        });
        guarded("m", [&] {
            // Kept in twips, rounded: a 368.55 twip left margin and X of 10 mm (567) give 936.
            // pageEnded and pageStarted use it while m_paragraphRunning is set.
            m_paragraphLeft = wholeMm(savedLeft + ConvertmmTW(X));
            engine().setTextAlign(Align);
            m_paragraphRunning = true;
        });
        if (LineDistance)
            guarded("m", [&] {
                engine().setLineSpacing(DecimalPointText(Currency::fromDouble(number(LineDistance))) +
                                        QStringLiteral("mm"));
            });
        if (SetIndentFirstToZero)
            guarded("m", [&] { engine().setIndentFirst(0); });
        guarded("m", [&] {
            logText(StringToPrint, float(number(X)), float(number(Y)), 0, logAlignment(engine().textAlign()));
        });
        guarded("m", [&] { engine().paragraph(text); });
        // Cleared even when the paragraph step failed, so later page changes stop moving the left
        // margin.
        m_paragraphRunning = false;
        // Margins and alignment are put back only when they were read, so a failed read never
        // writes zeros back.
        if (saved) {
            guarded("m", [&] { engine().setMarginLeft(savedLeft); });
            guarded("m", [&] { engine().setTextAlign(savedAlign); });
            guarded("m", [&] { engine().setMarginRight(savedRight); });
        }
    }
    qint32 result = 0;
    guarded("m", [&] { result = wholeMm(ConvertTWmm(engine().currentY())); });
    return result;
}

// ---- measuring

float cPrinter::WidthOfString(const QString &strToSee) const { return ConvertTWmm(engine().textWidth(strToSee)); }

// Height in millimetres, unrounded.
float cPrinter::HeightOfString(const QString &strToSee) const { return ConvertTWmm(engine().textHeight(strToSee)); }

// Measures in a hole at the page origin: all margins zeroed, then bottom and right margins set so
// the printable area is the hole, cursor at 0,0. Hole sizes are rounded to whole twips; margins
// and cursor are put back at the end.
QString cPrinter::FitMemoToHole(const QString &strMemo, qint32 HoleHeight, qint32 HoleWidth, QString &RestoDaString,
                                bool PoeTresPontinhosNoFim, bool blnNaoSeparaPalavras, float LineDistance) {
    const double holeHeight = std::round(ConvertmmTW(double(HoleHeight)));
    const double holeWidth = std::round(ConvertmmTW(double(HoleWidth)));
    RestoDaString.clear();
    printing::PrintEngine &e = engine();
    const double top = e.marginTop(), bottom = e.marginBottom(), left = e.marginLeft(), right = e.marginRight();
    const double x = e.currentX(), y = e.currentY();
    e.setMarginTop(0);
    e.setMarginBottom(0);
    e.setMarginLeft(0);
    e.setMarginRight(0);
    const double pageWidth = e.pageWidth(), pageHeight = e.pageHeight();
    e.setMarginBottom(pageHeight - holeHeight);
    e.setMarginRight(pageWidth - holeWidth);
    e.setCurrentX(0);
    e.setCurrentY(0);
    e.setParagraphToMeasure(strMemo);
    if (LineDistance != 0)
        e.setLineSpacing(Tessun::CurToSQL(Currency::fromDouble(LineDistance)) + QStringLiteral("mm"));

    auto fits = [&](const QString &candidate) {
        e.setParagraphToMeasure(candidate);
        // A candidate fits when its paragraph height does not exceed the hole height.
        return !(e.paragraphHeight() > holeHeight);
    };
    QString result;
    if (!(e.paragraphHeight() > holeHeight)) {
        result = strMemo;
    } else if (!blnNaoSeparaPalavras) {
        const QString dots = PoeTresPontinhosNoFim ? QStringLiteral("...") : QString();
        RestoDaString = strMemo;
        for (qsizetype n = strMemo.size(); n >= 1; --n) {
            const QString candidate = strMemo.left(n) + dots;
            if (fits(candidate)) {
                result = candidate;
                RestoDaString = n < strMemo.size() ? strMemo.mid(n) : QString();
                break;
            }
        }
    } else {
        QStringList words;
        Tessun::FastStripString(strMemo, QStringLiteral(" "), words);
        QString fitted;
        bool stopped = false;
        for (qsizetype i = 0; i + 1 < words.size(); ++i) {
            const QString candidate = fitted.isEmpty() ? words[i] : fitted + QLatin1Char(' ') + words[i];
            if (!fits(candidate)) {
                for (qsizetype j = i; j < words.size(); ++j)
                    RestoDaString += QLatin1Char(' ') + words[j];
                stopped = true;
                break;
            }
            fitted = fitted.isEmpty() ? words[i] : text::trimBlanks(fitted) + QLatin1Char(' ') + words[i];
        }
        if (!stopped && !words.isEmpty())
            RestoDaString = QLatin1Char(' ') + words.last();
        result = fitted;
    }
    e.setMarginTop(top);
    e.setMarginBottom(bottom);
    e.setMarginLeft(left);
    e.setMarginRight(right);
    e.setCurrentX(x);
    e.setCurrentY(y);
    return result;
}

// Every member that draws or measures goes through here, so without a bound engine they throw
// ObjectNotSet.
printing::PrintEngine &cPrinter::engine() const {
    printing::PrintEngine *bound = VSPrinter();
    if (!bound)
        throw Error(errors::ObjectNotSet);
    return *bound;
}

// Rejects an absent value, NaN and infinities with TypeMismatch; every millimetre input is checked
// this way.
double cPrinter::number(std::optional<double> value) {
    if (!value || !std::isfinite(*value))
        throwTypeMismatch();
    return *value;
}

// Returns float, so 10 mm gives 567 twips and very large inputs lose precision.
float cPrinter::ConvertmmTW(std::optional<double> mmToConv) const { return float(number(mmToConv) * TwipsPerMm); }

// The reverse: 567 twips gives 10 mm.
float cPrinter::ConvertTWmm(std::optional<double> TwToConv) const { return float(number(TwToConv) / TwipsPerMm); }

// Page positions in twips from millimetre offsets measured from the left and top margins.
double cPrinter::toX(double mm) const { return engine().marginLeft() + ConvertmmTW(mm); }

double cPrinter::toY(double mm) const { return engine().marginTop() + ConvertmmTW(mm); }

qint32 cPrinter::PColor(qint32 Color) {
    engine().setTextColor(Color);
    return 0;
}

// The width is converted first, so a non-finite width throws TypeMismatch before any brush or pen
// setting changes.
qint32 cPrinter::PFill(qint32 BrushStyle, qint32 PenStyle, qint32 BrushColor, qint32 PenColor, double PenWidth_mm) {
    const float width = ConvertmmTW(PenWidth_mm);
    printing::PrintEngine &e = engine();
    e.setBrushColor(BrushColor);
    e.setBrushStyle(BrushStyle);
    e.setPenColor(PenColor);
    e.setPenStyle(PenStyle);
    e.setPenWidth(width);
    return 0;
}

qint32 cPrinter::PFont(const std::optional<QString> &Name, std::optional<double> &Size, std::optional<bool> Bold,
                       std::optional<bool> Italic, std::optional<bool> Underline) {
    // Checked first, so a non-finite size throws before any font setting is touched.
    if (Size)
        number(Size);
    printing::EngineFont font = engine().font();
    if (Bold)
        font.setBold(*Bold);
    if (Name)
        font.setName(*Name);
    if (Size) {
        // A size of 0 becomes 8, and the caller's variable sees 8 through the reference.
        if (*Size == 0)
            Size = 8.0;
        font.setSize(*Size);
    }
    if (Italic)
        font.setItalic(*Italic);
    if (Underline)
        font.setUnderline(*Underline);
    return 0;
}

// Lets a temporary size be passed; the 0-to-8 change then lands in the local copy.
qint32 cPrinter::PFont(const std::optional<QString> &Name, std::optional<double> &&Size, std::optional<bool> Bold,
                       std::optional<bool> Italic, std::optional<bool> Underline) {
    return PFont(Name, Size, Bold, Italic, Underline);
}

QVariant cPrinter::pBox(double Y, double X, double Comprimento, double Altura, double Exp, double Ang1, double Ang2) {
    // All inputs are checked before drawing, so a non-finite one throws TypeMismatch and nothing
    // is drawn.
    for (double v : {Y, X, Comprimento, Altura, Exp, Ang1, Ang2})
        number(v);
    printing::PrintEngine &e = engine();
    const double left = toX(X), top = toY(Y);
    const double right = left + ConvertmmTW(Comprimento), bottom = top + ConvertmmTW(Altura);
    // Exp is in tenths of a millimetre: 5 gives 0.5 mm, 28.35 twips. The guard puts the old pen
    // width back on return or throw.
    const float width = ConvertmmTW(Exp / 10);
    PenWidthGuard guard(e);
    e.setPenWidth(width);
    e.drawRectangle(left, top, right, bottom, Ang1, Ang2);
    return QVariant();
}

qint32 cPrinter::pLine(double Y1, double x1, std::optional<double> Y2, std::optional<double> x2, double Exp) {
    // Y2 and x2 pass through number too, so an absent end throws TypeMismatch before it is
    // dereferenced.
    for (std::optional<double> v :
         {std::optional<double>(Y1), std::optional<double>(x1), Y2, x2, std::optional<double>(Exp)})
        number(v);
    printing::PrintEngine &e = engine();
    const double fromX = toX(x1), fromY = toY(Y1), toXv = toX(*x2), toYv = toY(*Y2);
    const float width = ConvertmmTW(Exp / 10);
    PenWidthGuard guard(e);
    // Any pen style other than Solid gets width 0.
    e.setPenWidth(e.penStyle() != printing::pen::Solid ? 0 : width);
    e.drawLine(fromX, fromY, toXv, toYv);
    return 0;
}

qint32 cPrinter::pCircle(double Y, double X, double Raio, double Exp) {
    for (double v : {Y, X, Raio, Exp})
        number(v);
    printing::PrintEngine &e = engine();
    const double x = toX(X), y = toY(Y), radius = ConvertmmTW(Raio);
    const float width = ConvertmmTW(Exp / 10);
    PenWidthGuard guard(e);
    e.setPenWidth(width);
    e.drawCircle(x, y, radius);
    return 0;
}

// Throws Overflow once the index would pass 32767; the returned index is the new picture's slot,
// starting at 1.
qint16 cPrinter::PNewImg(const QImage &stdPicture) {
    if (m_pictures.size() > std::size_t(std::numeric_limits<qint16>::max()))
        throw Error(errors::Overflow);
    m_pictures.push_back(stdPicture);
    return qint16(m_pictures.size() - 1);
}

// Width and Height must come together or not at all, else TypeMismatch. NImg 0 means the last
// picture added and is written back to the caller; with none added it picks empty slot 0 and
// nothing is drawn.
qint32 cPrinter::PDrawImg(qint16 &NImg, double Y, double X, std::optional<double> Width, std::optional<double> Height,
                          qint32 Align, std::optional<double> Shade) {
    number(Y);
    number(X);
    if (Width.has_value() != Height.has_value())
        throwTypeMismatch();
    if (Width) {
        number(Width);
        number(Height);
    }
    if (Shade)
        number(Shade);
    printing::PrintEngine &e = engine();
    if (NImg == 0)
        NImg = qint16(m_pictures.size() - 1);
    if (NImg < 0 || std::size_t(NImg) >= m_pictures.size())
        throw Error(errors::SubscriptOutOfRange);
    const QImage &picture = m_pictures[std::size_t(NImg)];
    if (picture.isNull())
        return 0;
    std::optional<double> w, h;
    if (Width) {
        w = ConvertmmTW(*Width);
        h = ConvertmmTW(*Height);
    }
    e.drawPicture(picture, toX(X), toY(Y), w, h, Align, Shade.value_or(0));
    return 0;
}

// Lets a temporary number be passed; the 0-to-last change then lands in the local copy.
qint32 cPrinter::PDrawImg(qint16 &&NImg, double Y, double X, std::optional<double> Width, std::optional<double> Height,
                          qint32 Align, std::optional<double> Shade) {
    return PDrawImg(NImg, Y, X, Width, Height, Align, Shade);
}

// ---- form boxes

qint32 cPrinter::PrintCheckBox(bool Value, float Y, float X, float BoxHeight, float BoxWidth, bool PrintOutLine,
                               qint16 GrossRisco, qint16 GrossCaixa, float Folga) {
    // Saves brush and pen style and colour, then fills boxes through PFill with a 0.1 mm pen.
    printing::PrintEngine &e = engine();
    const int brushStyle = e.brushStyle();
    const qint32 brushColor = e.brushColor();
    const int penStyle = e.penStyle();
    const qint32 penColor = e.penColor();
    PFill(1, 0, 0xFFFFFF, 0, 0.1);
    // pBox takes width before height, hence the swapped order here.
    if (PrintOutLine)
        pBox(Y, X, BoxWidth, BoxHeight, GrossCaixa, 0, 0);
    // Draws a cross inset by Folga: a box at row 10, 5 mm high, with Folga 1 gets diagonals from
    // row 11 to row 14.
    if (Value) {
        const float top = Y + Folga, bottom = Y + BoxHeight - Folga;
        const float left = X + Folga, right = X + BoxWidth - Folga;
        pLine(top, left, bottom, right, GrossRisco);
        pLine(bottom, left, top, right, GrossRisco);
    }
    e.setBrushStyle(brushStyle);
    e.setBrushColor(brushColor);
    e.setPenStyle(penStyle);
    e.setPenColor(penColor);
    return 0;
}

qint32 cPrinter::PrintStringNosBuracos(const QString &strToPrint, float sngLinha, float sngCol, float DistChar,
                                       float WidthBuracos, QString &&Sentido, bool TiraSeparadores) {
    QString sentido = std::move(Sentido);
    return PrintStringNosBuracos(strToPrint, sngLinha, sngCol, DistChar, WidthBuracos, sentido, TiraSeparadores);
}

// Each character is centred by c in its own cell of width WidthBuracos, cells DistChar apart. "R"
// fills right to left with sngCol as the last cell's right edge; "L" fills left to right with
// sngCol as the first cell's left edge; any other direction prints nothing.
qint32 cPrinter::PrintStringNosBuracos(const QString &strToPrint, float sngLinha, float sngCol, float DistChar,
                                       float WidthBuracos, QString &Sentido, bool TiraSeparadores) {
    QString text = text::trimBlanks(strToPrint);
    if (text.isEmpty())
        return 0;
    // The caller's direction string is upper-cased in place.
    Sentido = text::upperPerChar(Sentido);
    if (TiraSeparadores) {
        text.remove(QLatin1Char(','));
        text.remove(QLatin1Char('.'));
    }
    float column = sngCol;
    if (Sentido == QLatin1String("R")) {
        // For "123" with column 50, DistChar 5 and width 4: "3" in 46-50, "2" in 41-45, "1" in
        // 36-40.
        for (qsizetype i = text.size() - 1; i >= 0; --i) {
            c(QString(text[i]), sngLinha, float(column - WidthBuracos), column);
            column -= DistChar;
        }
    } else if (Sentido == QLatin1String("L")) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            c(QString(text[i]), sngLinha, column, float(column + WidthBuracos));
            column += DistChar;
        }
    }
    return 0;
}

qint32 cPrinter::PrintGruposNosBuracos(const QString &strToPrint, qint16 NumDigGrupo, float sngLinha, float sngCol,
                                       float DistChar, float DistGrupos, bool TiraSeparadores, qint16 NumDecimais,
                                       float DistGruposDec, bool FiltraZeros, bool ParentesisNeg) {
    // The value is parsed only to test for zero and sign; the digits printed come from the text
    // itself.
    if (strToPrint.isEmpty())
        return 0;
    const Currency value = MainMod::Texto_Para_Valor_cur(strToPrint, QStringLiteral(","), QStringLiteral("."));
    if (FiltraZeros && value.isZero())
        return 0;
    const bool negative = value.isNegative();
    QString text = strToPrint;
    if (TiraSeparadores) {
        text.remove(QLatin1Char(','));
        text.remove(QLatin1Char('.'));
        // The minus sign is removed only together with the separators; otherwise it stays and is
        // printed in its own cell.
        if (negative)
            text.remove(QLatin1Char('-'));
    }
    QStringList groups;
    QString group;
    qsizetype decimalsGroup = -1;
    // Groups are built from the right. For "1.234,56" stripped to "123456", with 3 digits per
    // group and 2 decimals, the groups are "56", "234", "1"; with NumDigGrupo 0 all remaining
    // digits form one group.
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        group.prepend(text[i]);
        if (NumDecimais > 0 && decimalsGroup < 0 && group.size() == NumDecimais) {
            decimalsGroup = groups.size();
            groups << group;
            group.clear();
        }
        if (group.size() == NumDigGrupo) {
            groups << group;
            group.clear();
        }
    }
    if (!group.isEmpty())
        groups << group;
    if (negative && ParentesisNeg) {
        // The closing parenthesis starts 0.5 mm left of sngCol, and "(" is added to the leftmost
        // group as a character in its own cell.
        L(QStringLiteral(")"), sngLinha, double(float(sngCol - 0.5f)), std::nullopt, std::nullopt, false, true);
        if (!groups.isEmpty())
            groups.last().prepend(QLatin1Char('('));
    }
    float column = sngCol;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        PrintStringNosBuracos(groups[g], sngLinha, column, DistChar, DistChar, QStringLiteral("R"), true);
        // Columns move by DistGrupos from one group's right edge to the next, not by a gap after
        // the group's width; the step after the decimals group uses DistGruposDec.
        column -= (g == 0 && decimalsGroup == 0) ? DistGruposDec : DistGrupos;
    }
    return 0;
}

} // namespace zp
