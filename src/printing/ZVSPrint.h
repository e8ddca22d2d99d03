#pragma once
// The preview window: the document in the engine view "VP", a toolbar (close,
// print with options, print, find, export to PDF and to a spreadsheet), a zoom
// list and page navigation. The window owns what its document needs while it
// is open: the engine with the pages and, once shown, the item log, on which
// it opens the export grid itself. It also holds the printer that made the
// document (CPrint) when that printer is shared, so a caller may let go.
//
// Keys are matched by key and modifiers: Esc closes, Ctrl+S, Ctrl+I and Ctrl+P
// act as toolbar buttons 4, 6 and 8; every other key that types a character
// (Tab too) is dropped; keys that type nothing reach the controls.

#include "printing/engine/displaylistengine.h"
#include "printing/itemlog.h"

#include <QDialog>
#include <QString>
#include <array>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QGroupBox;
class QPushButton;
class QToolBar;

namespace zp {

class cPrinter;

namespace printing {
class PageView;
} // namespace printing

class ZVSPrint : public QDialog, private printing::PrintEngineObserver {
    Q_OBJECT
public:
    explicit ZVSPrint(QWidget *parent = nullptr);
    ~ZVSPrint() override;

    printing::DisplayListEngine &engine() { return m_engine; }
    printing::PageView *VP() const { return m_view; }

    // The printer that made the document, held until the window closes
    // (cPrinter::Show sets it); nullptr when none is held.
    cPrinter *printer() const { return CPrint.get(); }
    // Lets go of the printer; it may be released here, and with it its hold
    // on this window.
    void releasePrinter();
    // Takes the document's item log; it is deleted when the window closes.
    void adoptItemLog(std::unique_ptr<printing::ItemLog> log);
    // "" when none, or when it lost a record and no longer holds the whole document.
    QString itemLogPath() const { return m_itemLog && m_itemLog->isComplete() ? m_itemLog->path() : QString(); }
    // Opens a fresh export grid window on the item log, modally.
    void ExportExcel();
    // Opens a fresh export grid window on the item log at path, modally;
    // documentName names its sheet and the file proposed.
    static void showExportGrid(const QString &path, QWidget *parent, const QString &documentName);

    // Page label and navigation buttons from the page shown and the page count.
    void ActLabelPag();
    // A click on toolbar button Index (1..12; the odd ones are spacers).
    void ToolBar_ButtonClick(int Index);
    // Toolbar button Index (1..12), nullptr outside.
    QAction *toolButton(int Index) const;

    // Zoom list index to the engine's zoom mode and back (any other mode: 3).
    static int zoomModeOfIndex(int index);
    static int indexOfZoomMode(int mode);

    QToolBar *ToolBar = nullptr;
    QGroupBox *fraZoom = nullptr;
    QComboBox *cmbZoom = nullptr;
    QGroupBox *fraButPag = nullptr;
    QPushButton *cmdFirst = nullptr;
    QPushButton *cmdPrev = nullptr;
    QPushButton *cmdNext = nullptr;
    QPushButton *cmdLast = nullptr;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void done(int result) override;

private:
    void zoomChanged(printing::PrintEngine &) override;
    void documentEnded(printing::PrintEngine &) override { ActLabelPag(); }
    void previewPageChangedByCode(printing::PrintEngine &) override { ActLabelPag(); }
    void previewPageChangedByUser(printing::PrintEngine &) override { ActLabelPag(); }
    void pageCountChanged(printing::PrintEngine &) override { ActLabelPag(); }

    void buildToolBar();
    void buildZoom();
    void buildNavigation();
    bool previewKey(QKeyEvent *key);
    void cmbZoom_Click();
    void showPageKeepingZoom(int page);
    void printWithOptions();
    void printDirect();
    void restoreZoom(int percent);
    void layoutControls();
    void release();

    printing::DisplayListEngine m_engine;
    std::optional<printing::EngineObservation> m_observation;
    printing::PageView *m_view = nullptr;
    std::array<QAction *, 12> m_buttons{};
    std::unique_ptr<printing::ItemLog> m_itemLog;
    friend class cPrinter; // holds and lets go of itself through CPrint
    std::shared_ptr<cPrinter> CPrint;
    bool m_ready = false;   // the zoom list shows the engine's mode since the last activation
    bool m_syncing = false; // the window itself is writing the zoom list
};

} // namespace zp
