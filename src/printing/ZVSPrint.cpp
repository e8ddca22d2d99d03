/*
 * A print preview dialog around m_engine, whose pages a PageView shows below a toolbar. The
 * toolbar has twelve actions: the even ones are buttons sent to ToolBar_ButtonClick and the odd
 * ones are separators. The zoom list and the engine's zoom mode follow each other both ways, with
 * m_syncing and m_ready keeping index changes made in code from going back to the engine. An
 * application-wide event filter passes key presses in this window to previewKey for the shortcuts.
 * An accepted close or done() releases the find window, the item log, the printer and the engine's
 * document.
 */
#include "printing/ZVSPrint.h"

#include "common/ui/keyboard.h"
#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/twips.h"
#include "printing/engine/pageview.h"
#include "printing/preview/ZVSExportPDF.h"
#include "printing/preview/ZVSFind.h"
#include "printing/preview/ZVSPrintExportExcel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <algorithm>

namespace zp {

namespace {

// Zoom list index -> the engine's zoom mode.
constexpr int kZoomModes[] = {printing::zoommode::WholePage, printing::zoommode::TwoPages,
                              printing::zoommode::ReducedPages, printing::zoommode::ActualSize};

// Toolbar buttons 2, 4, ... 12: their picture's number and tool tip.
struct ButtonSpec {
    // The 1-based toolbar position; positions missing from the table become separators.
    int index;
    int picture;
    const char *toolTip;
};
constexpr ButtonSpec kButtons[] = {
    {2, 1, "Sair (Esc.)"},         {4, 2, "Opções de Impressão (Ctrl + S)"},
    {6, 3, "Imprimir (Ctrl + I)"}, {8, 4, "Procurar (Ctrl + P)"},
    {10, 5, "Exportar para PDF"},  {12, 6, "Exportar para Excel"},
};

// The side in pixels of every picture, also used as the toolbar's icon size.
constexpr int kPictureSize = 24;

// Draws on the 24-pixel canvas a paper sheet on top, a grey body, an output sheet below and a
// green dot.
void drawPrinter(QPainter &p) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(7, 2, 10, 8);
    p.setBrush(QColor(150, 150, 150));
    p.drawRoundedRect(2, 9, 20, 9, 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(7, 15, 10, 7);
    p.setPen(QPen(QColor(0, 150, 0), 2));
    p.drawPoint(18, 12);
}

// The band is 2 pixels wider than the page on each side, and the label is drawn in white 7-pixel
// bold text centred in it.
void drawSheet(QPainter &p, const QColor &band, const QString &label) {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 16, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawRect(2, 11, 20, 8);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(7);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(2, 11, 20, 8), Qt::AlignCenter, label);
}

// (x, y) is the lens centre. The handle runs down-right from 0.7 to 1.9 radii and is drawn first,
// so the lens covers its inner end.
void drawLens(QPainter &p, double x, double y, double radius) {
    p.setPen(QPen(QColor(60, 60, 60), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(x + radius * 0.7, y + radius * 0.7), QPointF(x + radius * 1.9, y + radius * 1.9));
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(QPointF(x, y), radius, radius);
}

// The toolbar's pictures, 1 to 6 (close, print options, print, find, PDF,
// spreadsheet), and 0 the window's icon.
QIcon picture(int number) {
    QPixmap pixmap(kPictureSize, kPictureSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (number) {
    case 1: // close
        p.setPen(QPen(QColor(190, 20, 20), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(5, 5, 19, 19);
        p.drawLine(19, 5, 5, 19);
        break;
    case 2: // print with options
        drawPrinter(p);
        p.setPen(QPen(QColor(0, 0, 160), 2));
        for (int x : {9, 12, 15})
            p.drawPoint(x, 6);
        break;
    case 3: drawPrinter(p); break;
    case 4: drawLens(p, 10, 10, 6); break;
    case 5: drawSheet(p, QColor(200, 30, 30), QStringLiteral("PDF")); break;
    case 6:
        drawSheet(p, QColor(30, 130, 60), QStringLiteral("XLS"));
        p.setPen(QPen(QColor(30, 130, 60), 1));
        for (int y : {4, 7, 21})
            p.drawLine(6, y, 18, y);
        break;
    default: // a page under a lens
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawRect(3, 1, 14, 19);
        p.setPen(QPen(QColor(120, 120, 120), 1));
        for (int y : {5, 8, 11})
            p.drawLine(6, y, 14, y);
        drawLens(p, 15, 14, 5);
        break;
    }
    return QIcon(pixmap);
}

// Prints through the engine; a failure is shown, not passed on to the event loop.
void printShowingFailure(printing::PrintEngine &engine, bool showOptions, QWidget *window) {
    // Error gives its own description and other standard exceptions give what() in the local 8-bit
    // encoding; other exception types are not caught here.
    QString reason;
    try {
        engine.print(showOptions);
        return;
    } catch (const Error &e) {
        reason = e.description();
    } catch (const std::exception &e) {
        reason = QString::fromLocal8Bit(e.what());
    }
    log::warning(zpPrinting, QStringLiteral("Preview printing failed: ") + reason);
    ui::messageBox(reason, ui::mb::Critical, QString(), window);
}

} // namespace

// The toolbar is built first because the zoom and page frames are its children, and the view is
// made before layoutControls sizes it. 8790 x 6105 twips is 586 x 407 pixels at 96 DPI.
ZVSPrint::ZVSPrint(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ZVSPrint"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setWindowIcon(picture(0));

    buildToolBar();
    buildZoom();
    buildNavigation();
    m_view = new printing::PageView(m_engine, this);
    m_view->setObjectName(QStringLiteral("VP"));
    resize(ui::twipsToPixelsX(8790, this), ui::twipsToPixelsY(6105, this));
    layoutControls();

    // Installed on the whole application, so a key pressed in any of this window's controls
    // reaches eventFilter; the destructor removes it.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    // From here the engine's notifications, such as zoomChanged, reach this dialog; the destructor
    // resets the observation explicitly.
    m_observation.emplace(m_engine, static_cast<printing::PrintEngineObserver &>(*this));
    // Set after observation starts, so zoomChanged moves the zoom list to "Página Inteira".
    m_engine.setZoomMode(printing::zoommode::WholePage);
    ActLabelPag();
}

ZVSPrint::~ZVSPrint() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_observation.reset();
}

// Takes ownership; release() drops the log.
void ZVSPrint::adoptItemLog(std::unique_ptr<printing::ItemLog> log) { m_itemLog = std::move(log); }

// The preview is captioned with the document's name.
void ZVSPrint::ExportExcel() { showExportGrid(itemLogPath(), this, windowTitle()); }

// The QPointer becomes null if the parent destroyed the form while ShowExportExcel ran, and
// deleting null does nothing.
void ZVSPrint::showExportGrid(const QString &path, QWidget *parent, const QString &documentName) {
    // The window goes with its parent if that closes while the grid is open.
    QPointer<ZVSPrintExportExcel> form = new ZVSPrintExportExcel(parent);
    form->setDocumentTitle(documentName);
    form->ShowExportExcel(path);
    delete form.data();
}

void ZVSPrint::buildToolBar() {
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setIconSize(QSize(kPictureSize, kPictureSize));
    // Even indexes found in kButtons become buttons and odd ones become separators. m_buttons
    // keeps all twelve in order, separators included, for toolButton.
    for (int index = 1; index <= 12; ++index) {
        auto *button = new QAction(ToolBar);
        const auto spec = std::find_if(std::begin(kButtons), std::end(kButtons),
                                       [index](const ButtonSpec &b) { return b.index == index; });
        if (spec == std::end(kButtons)) {
            button->setSeparator(true);
        } else {
            button->setIcon(picture(spec->picture));
            button->setToolTip(QString::fromUtf8(spec->toolTip));
            // The captured index is the same number the keyboard shortcuts pass to
            // ToolBar_ButtonClick.
            connect(button, &QAction::triggered, this, [this, index] { ToolBar_ButtonClick(index); });
        }
        ToolBar->addAction(button);
        m_buttons[std::size_t(index - 1)] = button;
    }
}

void ZVSPrint::buildZoom() {
    fraZoom = new QGroupBox(QStringLiteral("Zoom"), ToolBar);
    fraZoom->setObjectName(QStringLiteral("fraZoom"));
    // Frames and controls are placed in twips, converted with the DPI of their own screen.
    ui::placeTwips(fraZoom, 6360, 0, 2055, 590);
    cmbZoom = new QComboBox(fraZoom);
    cmbZoom->setObjectName(QStringLiteral("cmbZoom"));
    // The order must match kZoomModes and indexOfZoomMode.
    cmbZoom->addItems({QStringLiteral("Página Inteira"), QStringLiteral("Duas Páginas"),
                       QStringLiteral("Red. Várias Pags."), QStringLiteral("Tamanho Real")});
    ui::placeTwips(cmbZoom, 120, 210, 1815, 315);
    connect(cmbZoom, &QComboBox::currentIndexChanged, this, &ZVSPrint::cmbZoom_Click);
    // The user's pick of the item already shown applies it too ("Tamanho Real"
    // over a percentage goes back to actual size).
    connect(cmbZoom, &QComboBox::activated, this, &ZVSPrint::cmbZoom_Click);
}

void ZVSPrint::buildNavigation() {
    fraButPag = new QGroupBox(ToolBar);
    fraButPag->setObjectName(QStringLiteral("fraButPag"));
    ui::placeTwips(fraButPag, 4560, 20, 1695, 590);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    // Buttons sit 360 twips apart and are 375 wide, on one row 240 twips down in the frame.
    auto button = [&](const char *name, const char *caption, double left) {
        auto *b = new QPushButton(QString::fromLatin1(caption), fraButPag);
        b->setObjectName(QString::fromLatin1(name));
        b->setFont(font);
        ui::placeTwips(b, left, 240, 375, 255);
        return b;
    };
    cmdFirst = button("cmdFirst", "<<", 120);
    cmdPrev = button("cmdPrev", "<", 480);
    cmdNext = button("cmdNext", ">", 840);
    cmdLast = button("cmdLast", ">>", 1200);
    connect(cmdFirst, &QPushButton::clicked, this, [this] { showPageKeepingZoom(1); });
    // The engine's page is read when the button is clicked; ActLabelPag disables the buttons that
    // would go before page 1 or past the last page.
    connect(cmdPrev, &QPushButton::clicked, this, [this] { showPageKeepingZoom(m_engine.previewPage() - 1); });
    connect(cmdNext, &QPushButton::clicked, this, [this] { showPageKeepingZoom(m_engine.previewPage() + 1); });
    connect(cmdLast, &QPushButton::clicked, this, [this] { showPageKeepingZoom(m_engine.pageCount()); });
}

// 1-based like the toolbar's indexes; null outside 1..12, and a separator's action for odd
// indexes.
QAction *ZVSPrint::toolButton(int Index) const {
    if (Index < 1 || Index > int(m_buttons.size()))
        return nullptr;
    return m_buttons[std::size_t(Index - 1)];
}

// -1 for an index outside the list, such as the -1 of an empty selection, and cmbZoom_Click then
// skips it.
int ZVSPrint::zoomModeOfIndex(int index) {
    if (index < 0 || index >= int(std::size(kZoomModes)))
        return -1;
    return kZoomModes[index];
}

// Any other mode, a percentage zoom included, selects "Tamanho Real" (index 3).
int ZVSPrint::indexOfZoomMode(int mode) {
    switch (mode) {
    case printing::zoommode::WholePage: return 0;
    case printing::zoommode::TwoPages: return 1;
    case printing::zoommode::ReducedPages: return 2;
    default: return 3;
    }
}

// Page 1 of 1 disables all four buttons, and page 3 of 5 enables all of them.
void ZVSPrint::ActLabelPag() {
    const int shown = m_engine.previewPage();
    const int count = m_engine.pageCount();
    fraButPag->setTitle(QStringLiteral("Página %1 de %2").arg(shown).arg(count));
    cmdFirst->setEnabled(shown != 1);
    cmdPrev->setEnabled(shown != 1);
    cmdNext->setEnabled(shown != count);
    cmdLast->setEnabled(shown != count);
}

void ZVSPrint::ToolBar_ButtonClick(int Index) {
    switch (Index) {
    case 2: close(); break;
    case 4: printWithOptions(); break;
    case 6: printDirect(); break;
    case 8: {
        QPointer<ZVSPrint> self(this);
        // Pages are passed as 16-bit values clamped to 0..32767, so 40000 becomes 32767 instead of
        // wrapping.
        const auto page16 = [](int n) { return qint16(std::clamp(n, 0, 32767)); };
        // The callback checks self, so once this dialog is destroyed it does nothing.
        ZVSFind::ShowProcurar(m_engine, page16(m_engine.previewPage()), page16(m_engine.pageCount()), QString(),
                              [self] {
                                  if (self)
                                      self->ActLabelPag();
                              });
        break;
    }
    case 10: ZVSExportPDF::ShowExport(VP()); break;
    case 12: ExportExcel(); break;
    default: break;
    }
}

// The zoom percent is kept while the view is hidden for printing and is set back afterwards.
// letEventsRun may destroy the dialog, hence the check. Every override cursor still pushed is then
// popped, and the engine's mouse pointer is set to 1 and then to 0.
void ZVSPrint::printWithOptions() {
    const int zoom = m_engine.zoom();
    m_view->hide();
    printShowingFailure(m_engine, true, this);
    m_view->show();
    restoreZoom(zoom);
    QPointer<ZVSPrint> self(this);
    ui::letEventsRun();
    if (!self)
        return;
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    m_engine.setMousePointer(1);
    m_engine.setMousePointer(0);
}

// Like printWithOptions without the options, the event and the cursor steps, but the engine is
// refreshed first.
void ZVSPrint::printDirect() {
    const int zoom = m_engine.zoom();
    m_engine.refresh();
    m_view->hide();
    printShowingFailure(m_engine, false, this);
    m_view->show();
    restoreZoom(zoom);
}

// A failure is only logged, and the engine keeps whatever zoom it has.
void ZVSPrint::restoreZoom(int percent) {
    try {
        m_engine.setZoom(percent);
    } catch (const Error &e) {
        log::warning(zpPrinting, QStringLiteral("Preview zoom not restored: ") + e.description());
    }
}

// The percent read before the page change is set back after it, then the caption follows the new
// page.
void ZVSPrint::showPageKeepingZoom(int page) {
    const int zoom = m_engine.zoom();
    m_engine.setPreviewPage(page);
    restoreZoom(zoom);
    ActLabelPag();
}

void ZVSPrint::cmbZoom_Click() {
    // Skipped while zoomChanged sets the index, or while event() does before m_ready returns to
    // true, so the engine is not sent its own mode back.
    if (!m_ready || m_syncing)
        return;
    const int mode = zoomModeOfIndex(cmbZoom->currentIndex());
    if (mode >= 0)
        m_engine.setZoomMode(mode);
}

void ZVSPrint::zoomChanged(printing::PrintEngine &) {
    m_syncing = true;
    cmbZoom->setCurrentIndex(indexOfZoomMode(m_engine.zoomMode()));
    m_syncing = false;
}

// On activation the list is brought in line with the engine's mode, with m_ready false during the
// change and true afterwards.
bool ZVSPrint::event(QEvent *e) {
    if (e->type() == QEvent::WindowActivate) {
        m_ready = false;
        cmbZoom->setCurrentIndex(indexOfZoomMode(m_engine.zoomMode()));
        m_ready = true;
    }
    return QDialog::event(e);
}

bool ZVSPrint::eventFilter(QObject *watched, QEvent *e) {
    if (e->type() == QEvent::KeyPress) {
        // Returning previewKey's result consumes the key before the control gets it whenever that
        // result is true.
        auto *control = qobject_cast<QWidget *>(watched);
        // Keys of this window's controls only (isAncestorOf stops at other windows).
        if (control && (control == this || isAncestorOf(control)))
            return previewKey(static_cast<QKeyEvent *>(e));
    }
    return QDialog::eventFilter(watched, e);
}

bool ZVSPrint::previewKey(QKeyEvent *key) {
    // The keypad modifier is ignored, so keypad keys count as plain or Ctrl keys.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier && key->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    if (modifiers == Qt::ControlModifier) {
        switch (key->key()) {
        case Qt::Key_S: ToolBar_ButtonClick(4); return true;
        case Qt::Key_I: ToolBar_ButtonClick(6); return true;
        case Qt::Key_P: ToolBar_ButtonClick(8); return true;
        default: break;
        }
    }
    // Every key that types a character (Tab, Enter, letters...) is dropped;
    // arrows, Page Up/Down and the like go on to the control.
    return ui::keyAsciiOf(key) != 0;
}

void ZVSPrint::resizeEvent(QResizeEvent *e) {
    QDialog::resizeEvent(e);
    layoutControls();
}

// The window's outer size in twips: the toolbar as wide, the view below it
// 100 twips narrower and 400 + 100 twips shorter than what is left.
void ZVSPrint::layoutControls() {
    // A 586 x 407 pixel frame at 96 DPI is 8790 x 6105 twips. With a 660-twip toolbar the view is
    // placed 720 twips down, 8690 twips wide and 6105 - 400 - 660 - 100 = 4945 twips high.
    const QSize outer = frameGeometry().size();
    const double width = ui::pixelsToTwipsX(outer.width(), this);
    const double height = ui::pixelsToTwipsY(outer.height(), this);
    ToolBar->setGeometry(0, 0, ui::twipsToPixelsX(width, this), ui::twipsToPixelsY(660, this));
    // The toolbar's actual height is read back, since it may differ from the 660 twips asked for.
    const double toolbarHeight = ui::pixelsToTwipsY(ToolBar->height(), this);
    QRect view(0, ui::twipsToPixelsY(720, this), m_view->width(), m_view->height());
    // A size below zero (a minimised window) leaves the view as it was.
    const double viewHeight = height - 400 - toolbarHeight - 100;
    const double viewWidth = width - 100;
    if (viewHeight >= 0)
        view.setHeight(ui::twipsToPixelsY(viewHeight, this));
    if (viewWidth >= 0)
        view.setWidth(ui::twipsToPixelsX(viewWidth, this));
    m_view->setGeometry(view);
}

// Reached from an accepted closeEvent and from done(), and releases its parts in this order.
void ZVSPrint::release() {
    if (ZVSFind *find = ZVSFind::current())
        find->close();
    // The item log goes with the document.
    m_itemLog.reset();
    releasePrinter();
    // Unloading: the engine drops the document.
    m_engine.cleanUp();
}

void ZVSPrint::releasePrinter() {
    // The local takes CPrint's reference and then drops it, leaving CPrint empty; the printer
    // itself goes only when no other owner holds it.
    std::shared_ptr<cPrinter> owner = std::move(CPrint);
    CPrint.reset();
    owner.reset();
}

void ZVSPrint::closeEvent(QCloseEvent *event) {
    QDialog::closeEvent(event);
    // A refused close keeps the document loaded.
    if (event->isAccepted())
        release();
}

void ZVSPrint::done(int result) {
    QDialog::done(result);
    release();
}

} // namespace zp
