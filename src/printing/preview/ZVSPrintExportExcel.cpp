/*
 * Shows a document's item log as a read-only grid and writes that grid to an .xlsx workbook.
 * ShowExportExcel reads the log, AssignGridCells sets the row and column counts, and
 * FillPreviewGrid builds the cells into m_grid. GridModel holds a reference to m_grid, not a copy,
 * so every change to m_grid goes through its reset and the table view never reads cells
 * mid-change. Exportar asks for a file, then exportTo writes the grid while a progress bar follows
 * the cells written. A resize rule keeps the grid filling the window above the buttons and holds a
 * minimum size.
 */
#include "printing/preview/ZVSPrintExportExcel.h"

#include "common/ui/forms.h"
#include "platform/core/log.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/translations.h"
#include "platform/ui/twips.h"
#include "platform/ui/waitcursor.h"
#include "printing/preview/ZVSExportPDF.h"
#include "printing/preview/workbookwriter.h"

#include <QAbstractTableModel>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QHeaderView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <algorithm>
#include <functional>
#include <limits>

namespace zp {

namespace {

// Set by each constructor; QPointer returns null once that window is destroyed.
QPointer<ZVSPrintExportExcel> sharedExportExcel;

// The folder of the last workbook saved in this run ("" before the first).
QString &lastFolder() {
    // A function-local static: shared by every export window and kept for the whole run, but never
    // written to the settings.
    static QString folder;
    return folder;
}

// Design sizes, twips.
constexpr double MinHeight = 3405, MinWidth = 6810;
constexpr double ButtonsWidth = 6495, ButtonsHeight = 375;

// Any other code gives an empty alignment, which data() reports as no value, so the view's default
// alignment applies.
Qt::Alignment qtAlignment(int code) {
    switch (code) {
    case printing::gridalign::Left: return Qt::AlignLeft | Qt::AlignVCenter;
    case printing::gridalign::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case printing::gridalign::Centre: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return {};
    }
}

} // namespace

// The grid's cells as a read-only table: only the cells with an item exist.
class ZVSPrintExportExcel::GridModel : public QAbstractTableModel {
public:
    // The model keeps a reference to the window's m_grid, so the window must outlive it. It is
    // parented to the table view, which is a child of the window.
    GridModel(const printing::GridLayout &grid, QObject *parent) : QAbstractTableModel(parent), m_grid(grid) {}

    // Every change to the referenced grid must run inside change, so views drop their indexes
    // before the counts or cells move.
    void reset(const std::function<void()> &change) {
        beginResetModel();
        change();
        endResetModel();
    }
    // A flat table: the root has the grid's rows and columns, and no index has children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_grid.rows; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_grid.columns; }

    QVariant data(const QModelIndex &index, int role) const override {
        // Table indexes are 0-based and grid cells 1-based, so table (0, 0) looks up grid cell (1,
        // 1). A position without an item gives no value for any role.
        const printing::GridCell *cell = index.isValid() ? m_grid.find(index.row() + 1, index.column() + 1) : nullptr;
        if (!cell)
            return {};
        switch (role) {
        case Qt::DisplayRole: return cell->text;
        case Qt::FontRole: {
            // Starts from the table's own font, set in the constructor. A cell's font name, and a
            // size above 0, override it; bold, italic and underline always come from the cell.
            QFont font = m_font;
            if (!cell->fontName.isEmpty())
                font.setFamily(cell->fontName);
            if (cell->fontSize > 0)
                font.setPointSize(cell->fontSize);
            font.setBold(cell->bold);
            font.setItalic(cell->italic);
            font.setUnderline(cell->underline);
            return font;
        }
        case Qt::TextAlignmentRole:
            if (const Qt::Alignment align = qtAlignment(cell->align); align != Qt::Alignment())
                return int(align);
            return {};
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        if (role != Qt::DisplayRole)
            return {};
        // Horizontal headers show the letters from columnLetters(section + 1); vertical ones show
        // the 1-based row number, so section 0 gives "1".
        return orientation == Qt::Horizontal ? printing::columnLetters(section + 1) : QString::number(section + 1);
    }

    void setFont(const QFont &font) { m_font = font; }

private:
    const printing::GridLayout &m_grid;
    QFont m_font;
};

ZVSPrintExportExcel::ZVSPrintExportExcel(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("ZVSPrintExportExcel"));
    setWindowTitle(QStringLiteral("Exportação para Excel"));
    setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));

    mfgPreview = new QTableView(this);
    mfgPreview->setObjectName(QStringLiteral("mfgPreview"));
    // Created after m_grid exists, because it stores only a reference to it.
    m_model = new GridModel(m_grid, mfgPreview);
    m_model->setFont(mfgPreview->font());
    mfgPreview->setModel(m_model);
    mfgPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mfgPreview->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    mfgPreview->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    ui::placeTwips(mfgPreview, 0, 0, 7695, 3375);

    fraBotoes = new QFrame(this);
    fraBotoes->setObjectName(QStringLiteral("fraBotoes"));
    fraBotoes->setFrameShape(QFrame::NoFrame);
    ui::placeTwips(fraBotoes, 1200, 3480, ButtonsWidth, ButtonsHeight);

    pgbProgress = new QProgressBar(fraBotoes);
    pgbProgress->setObjectName(QStringLiteral("pgbProgress"));
    ui::placeTwips(pgbProgress, 120, 0, 3255, 375);
    // Hidden until an export runs.
    pgbProgress->setVisible(false);

    cmdExportar = new QPushButton(QStringLiteral("&Exportar"), fraBotoes);
    cmdExportar->setObjectName(QStringLiteral("cmdExportar"));
    ui::placeTwips(cmdExportar, 3480, 0, 1455, 375);
    cmdFechar = new QPushButton(QStringLiteral("&Fechar"), fraBotoes);
    cmdFechar->setObjectName(QStringLiteral("cmdFechar"));
    ui::placeTwips(cmdFechar, 5040, 0, 1455, 375);

    connect(cmdExportar, &QPushButton::clicked, this, &ZVSPrintExportExcel::cmdExportar_Click);
    connect(cmdFechar, &QPushButton::clicked, this, &QDialog::reject);

    // Sets the client size. The positions given above are redone by applyResizeRule on each resize
    // event.
    resize(ui::twipsToPixelsX(7815, this), ui::twipsToPixelsY(4320, this));
    sharedExportExcel = this;
}

ZVSPrintExportExcel::~ZVSPrintExportExcel() = default;

ZVSPrintExportExcel *ZVSPrintExportExcel::current() { return sharedExportExcel.data(); }

void ZVSPrintExportExcel::ShowExportExcel(const QString &Filename) {
    if (Filename.isEmpty()) {
        // An empty grid would export as an empty workbook that looks complete.
        log::warning(zpPrinting(), QStringLiteral("Export grid: the document has no complete item log"));
        ui::messageBox(QStringLiteral("Os itens deste documento não estão disponíveis."), ui::mb::Critical, QString(),
                       this);
        return;
    }
    {
        // The wait cursor covers only reading and laying out the log; leaving the block restores
        // the cursor before the window is shown.
        ui::WaitCursor wait;
        QList<printing::PrintedItem> items = printing::ReadItemLog(Filename);
        // The list goes to AssignGridCells by non-const reference before FillPreviewGrid reads it,
        // so the cells are built from the items as AssignGridCells leaves them.
        AssignGridCells(items);
        FillPreviewGrid(items);
    }
    Tessun::CenterForm(this);
    setWindowState(windowState() | Qt::WindowMaximized);
    ui::execDialog(*this);
}

void ZVSPrintExportExcel::SortPrintedItems(const QString &mode, QList<printing::PrintedItem> &items) {
    printing::SortPrintedItems(mode, items);
}

void ZVSPrintExportExcel::AssignGridCells(QList<printing::PrintedItem> &items) {
    // m_columns and m_rows are passed in and are read right after, as the counts for the grid.
    printing::AssignGridCells(items, m_columns, m_rows);
    // The headers follow the counts; the cells come with FillPreviewGrid.
    m_model->reset([&] {
        // m_grid is cleared before the new counts are set, so no cell from an earlier log remains
        // under the new headers.
        m_grid = {};
        m_grid.columns = m_columns;
        m_grid.rows = m_rows;
    });
}

void ZVSPrintExportExcel::FillPreviewGrid(const QList<printing::PrintedItem> &items) {
    // The newly built grid replaces m_grid as a whole, inside a model reset.
    m_model->reset([&] { m_grid = printing::FillPreviewGrid(items, m_columns, m_rows); });
}

void ZVSPrintExportExcel::cmdExportar_Click() {
    QFileDialog digFile(this, QStringLiteral("Indique a Localização do Ficheiro a Exportar:"));
    digFile.setObjectName(QStringLiteral("digFile"));
    digFile.setAcceptMode(QFileDialog::AcceptSave);
    digFile.setFileMode(QFileDialog::AnyFile);
    digFile.setNameFilter(QStringLiteral("Ficheiros Excel (*.xlsx)"));
    digFile.setDefaultSuffix(QStringLiteral("xlsx"));
    // Its own texts in Portuguese; the export itself never loses an earlier file.
    digFile.setOption(QFileDialog::DontUseNativeDialog, true);
    digFile.setOption(QFileDialog::DontConfirmOverwrite, true);
    ui::useProgramDates(digFile);
    // It starts where the user keeps documents, then where the last one was saved.
    const QString folder = lastFolder();
    // A remembered folder that is no longer a directory falls back to the documents folder.
    digFile.setDirectory(!folder.isEmpty() && QFileInfo(folder).isDir() ? folder : ui::documentsFolder());
    // It proposes the document's title, as the PDF export does.
    if (const QString title = documentTitle(); !title.trimmed().isEmpty())
        digFile.selectFile(CleanFileName(title) + QStringLiteral(".xlsx"));
    // Example: the title "Vendas: Norte/Sul" is proposed as "Vendas  Norte Sul.xlsx", each
    // forbidden character turned into one blank. A blank title proposes no name.
    digFile.setLabelText(QFileDialog::LookIn, QStringLiteral("Guardar em:"));
    digFile.setLabelText(QFileDialog::FileName, QStringLiteral("Nome:"));
    digFile.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    digFile.setLabelText(QFileDialog::Accept, QStringLiteral("Guardar"));
    digFile.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    if (ui::execDialog(digFile) != QDialog::Accepted)
        return;
    const QStringList chosen = digFile.selectedFiles();
    // An empty or blank choice ends quietly, with nothing exported.
    if (chosen.isEmpty() || chosen.constFirst().trimmed().isEmpty())
        return;
    QString path = chosen.constFirst();
    // A .xlsx suffix in any letter case is kept: "mapa.XLSX" stays as it is, while "mapa.xls"
    // becomes "mapa.xls.xlsx".
    if (QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".xlsx");
    // The folder is remembered before writing, so even a failed export changes where the next save
    // dialog opens.
    lastFolder() = QFileInfo(path).absolutePath();
    // On failure, exportTo has already shown the error, and the window stays open for another try.
    if (!exportTo(path))
        return;
    ui::messageBox(QStringLiteral("Exportação Terminada!"), ui::mb::Information, QString(), this);
    // Only a successful export closes the window.
    accept();
}

bool ZVSPrintExportExcel::exportTo(const QString &path) {
    ui::WaitCursor wait;
    // Cells are counted in 64 bits and capped at INT_MAX for the bar. For example, 100000 rows by
    // 30000 columns is 3000000000 cells, shown with a maximum of 2147483647. An empty grid gives
    // the range 0..0, which QProgressBar shows as busy.
    const qint64 cells = qint64(m_grid.rows) * m_grid.columns;
    const int maximum = int(std::min<qint64>(cells, std::numeric_limits<int>::max()));
    pgbProgress->setRange(0, maximum);
    pgbProgress->setValue(0);
    pgbProgress->setVisible(true);
    printing::WorkbookError error;
    // writeWorkbook reports the cells done through the callback, and each report is capped at
    // maximum. The document title is passed along for the sheet's name.
    const bool written = printing::writeWorkbook(
        path, m_grid, [&](qint64 done) { pgbProgress->setValue(int(std::min<qint64>(done, maximum))); }, &error,
        documentTitle());
    if (!written) {
        // The bar stays where the copy stopped.
        wait.restore();
        // The cursor was restored before this message so it is not shown under the wait cursor.
        // The error reads as its number, " - ", then its description.
        ui::messageBox(QStringLiteral("%1 - %2").arg(error.number).arg(error.description), ui::mb::Critical, QString(),
                       this);
        return false;
    }
    // On success the bar is set full, then hidden again.
    pgbProgress->setValue(maximum);
    pgbProgress->setVisible(false);
    return true;
}

void ZVSPrintExportExcel::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    applyResizeRule();
}

// The window's outer size keeps 6810 x 3405 twips at least; the grid fills
// it above the buttons, which keep to the right.
void ZVSPrintExportExcel::applyResizeRule() {
    // setMinimumSize can itself resize the window and call back here; the flag stops that nested
    // pass.
    if (m_resizing)
        return;
    m_resizing = true;
    const QRect frame = frameGeometry();
    // The frame minus the client area gives the border and title sizes. The minimums are meant for
    // the outer window, so these sizes are subtracted to get the client minimum.
    const int extraWidth = std::max(0, frame.width() - width());
    const int extraHeight = std::max(0, frame.height() - height());
    setMinimumSize(std::max(0, ui::twipsToPixelsX(MinWidth, this) - extraWidth),
                   std::max(0, ui::twipsToPixelsY(MinHeight, this) - extraHeight));
    const double formWidth = ui::pixelsToTwipsX(width() + extraWidth, this);
    const double formHeight = ui::pixelsToTwipsY(height() + extraHeight, this);
    // Example at an outer size of 7815 x 4320 twips: the grid is 7715 wide and 4320 - 375 - 600 =
    // 3345 high. The buttons frame then starts at 7815 - 6495 - 250 = 1070 across and 3445 down.
    const double gridHeight = std::max(0.0, formHeight - ButtonsHeight - 600);
    ui::placeTwips(mfgPreview, 0, 0, std::max(0.0, formWidth - 100), gridHeight);
    ui::placeTwips(fraBotoes, formWidth - ButtonsWidth - 250, gridHeight + 100, ButtonsWidth, ButtonsHeight);
    m_resizing = false;
}

} // namespace zp
