#pragma once
// The preview window: caption, the engine view as "VP" and the printer that
// owns the document while the window is open. Toolbar, zoom, navigation and
// find come with the preview's own members.

#include "printing/engine/displaylistengine.h"

#include <QDialog>
#include <QString>
#include <memory>

namespace zp {

class cPrinter;

namespace printing {
class PageView;
} // namespace printing

class ZVSPrint : public QDialog {
    Q_OBJECT
public:
    explicit ZVSPrint(QWidget *parent = nullptr);
    ~ZVSPrint() override;

    printing::DisplayListEngine &engine() { return m_engine; }
    printing::PageView *VP() const { return m_view; }

    // The printer that owns the document; released when the window closes.
    std::shared_ptr<cPrinter> CPrint;
    // A work file deleted when the window closes (the item log of a
    // non-modal preview).
    void setFileToDelete(const QString &path) { m_fileToDelete = path; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    void release();

    printing::DisplayListEngine m_engine;
    printing::PageView *m_view = nullptr;
    QString m_fileToDelete;
};

} // namespace zp
