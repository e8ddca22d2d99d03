#pragma once
// The export grid window: the item log of a document laid out as a grid (a
// column for each x, a row for each y in page order), and its export to an
// .xlsx workbook. One shared window, fresh for each ShowExportExcel.

#include "printing/itemlog.h"
#include "printing/preview/exportgrid.h"

#include <QDialog>
#include <QList>
#include <QString>

class QFrame;
class QProgressBar;
class QPushButton;
class QTableView;

namespace zp {

class ZVSPrintExportExcel : public QDialog {
    Q_OBJECT
public:
    explicit ZVSPrintExportExcel(QWidget *parent = nullptr);
    ~ZVSPrintExportExcel() override;

    // Lays out the item log at Filename and shows the window modally until it
    // closes. Without a log ("" : none was made, or a record was lost) it says
    // the document's items are not available and shows nothing.
    void ShowExportExcel(const QString &Filename);
    // The open window, nullptr when none.
    static ZVSPrintExportExcel *current();

    // Header row and column are the table's header sections: grid cell
    // (r, c) is table cell (r - 1, c - 1). Its model reads the grid's cells
    // where they are stored, so a wide and long grid costs only its items.
    QTableView *mfgPreview = nullptr;
    QFrame *fraBotoes = nullptr;
    QProgressBar *pgbProgress = nullptr;
    QPushButton *cmdExportar = nullptr;
    QPushButton *cmdFechar = nullptr;

    // The cells shown, without headers.
    const printing::GridLayout &grid() const { return m_grid; }
    // Writes the grid to path; false after showing the library's error.
    bool exportTo(const QString &path);
    // The document's name: the sheet's name and the file name the save
    // dialog proposes ("" proposes none, and the sheet is "Folha1").
    void setDocumentTitle(const QString &title) { m_documentTitle = title; }
    const QString &documentTitle() const { return m_documentTitle; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void SortPrintedItems(const QString &mode, QList<printing::PrintedItem> &items);
    void AssignGridCells(QList<printing::PrintedItem> &items);
    void FillPreviewGrid(const QList<printing::PrintedItem> &items);
    void cmdExportar_Click();
    void applyResizeRule();

    class GridModel;
    printing::GridLayout m_grid;
    GridModel *m_model = nullptr;
    int m_columns = 0;
    int m_rows = 0;
    bool m_resizing = false;
    QString m_documentTitle;
};

} // namespace zp
