#include "printing/ZVSPrint.h"

#include "printing/cPrinter.h"
#include "printing/engine/pageview.h"

#include <QCloseEvent>
#include <QFile>
#include <QVBoxLayout>

namespace zp {

ZVSPrint::ZVSPrint(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ZVSPrint"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    m_view = new printing::PageView(m_engine, this);
    m_view->setObjectName(QStringLiteral("VP"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    resize(800, 600);
}

ZVSPrint::~ZVSPrint() {
    if (!m_fileToDelete.isEmpty())
        QFile::remove(m_fileToDelete);
}

void ZVSPrint::release() {
    if (!m_fileToDelete.isEmpty()) {
        QFile::remove(m_fileToDelete);
        m_fileToDelete.clear();
    }
    // The printer may be released here, and with it its hold on this window.
    std::shared_ptr<cPrinter> owner = std::move(CPrint);
    CPrint.reset();
    owner.reset();
}

void ZVSPrint::closeEvent(QCloseEvent *event) {
    QDialog::closeEvent(event);
    if (event->isAccepted())
        release();
}

void ZVSPrint::done(int result) {
    QDialog::done(result);
    release();
}

} // namespace zp
