/*
 * Runs one shared, non-modal progress dialog that printing code refreshes through ActInfo, which
 * makes the dialog on demand, sets its two labels and reports whether Cancel has been pressed.
 * Cancel only clears m_continue, so the caller sees it on a later ActInfo call and stops by
 * itself. Closing deletes the dialog and clears the shared pointer, so the next ActInfo builds a
 * fresh one whose m_continue starts true again. While another modal window is active, the dialog
 * is kept hidden by hiding itself whenever it is activated.
 */
#include "printing/preview/ZVSProcessando.h"

#include "common/ui/forms.h"
#include "platform/core/events.h"
#include "platform/ui/framing.h"
#include "platform/ui/twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

namespace zp {

namespace {

// A QPointer becomes null by itself when the dialog is deleted, so a deleted window is never
// reused.
QPointer<ZVSProcessando> sharedProcessando;

ZVSProcessando &loaded() {
    if (!sharedProcessando)
        sharedProcessando = new ZVSProcessando;
    return *sharedProcessando;
}

} // namespace

ZVSProcessando::ZVSProcessando(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("ZVSProcessando"));
    // Deleting on close is what resets the Cancel state, since m_continue is never set back to
    // true.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Imprimindo..."));
    setModal(false);
    ui::offerNoMinimiseOrMaximise(this);
    ui::fixClientTwips(this, 4830, 1740);

    lblTitulo = new QLabel(this);
    lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
    lblTitulo->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblTitulo->setWordWrap(true);
    ui::placeTwips(lblTitulo, 120, 120, 4575, 735);

    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ui::placeTwips(lblInfo, 120, 840, 4575, 255);

    cmdCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    cmdCancelar->setObjectName(QStringLiteral("cmdCancelar"));
    ui::placeTwips(cmdCancelar, 1628, 1200, 1575, 375);
    // The filter on the button lets pending events run when the pointer enters it, so a click
    // during long work can be handled.
    cmdCancelar->installEventFilter(this);
    connect(cmdCancelar, &QPushButton::clicked, this, &ZVSProcessando::cancel);

    Tessun::CenterForm(this);
}

ZVSProcessando *ZVSProcessando::current() { return sharedProcessando.data(); }

void ZVSProcessando::closeShared() {
    if (sharedProcessando)
        sharedProcessando->close();
}

bool ZVSProcessando::ActInfo(const QString &strInfoPags, const QString &Titulo) {
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != sharedProcessando.data()) {
        // A modal window is open: the window is not shown; a loaded one is
        // closed and a fresh one, hidden, takes the texts.
        QString name = QStringLiteral("ZVSProcessando");
        if (Gerex::IsLoaded(name) && sharedProcessando)
            sharedProcessando->close();
        ZVSProcessando &w = loaded();
        // The dialog hides itself on activation instead of showing over the modal window.
        w.m_hideOnActivate = true;
        w.lblTitulo->setText(Titulo);
        w.lblInfo->setText(strInfoPags);
        return w.m_continue;
    }
    ZVSProcessando &w = loaded();
    w.m_hideOnActivate = false;
    w.show();
    w.lblTitulo->setText(Titulo);
    w.lblInfo->setText(strInfoPags);
    w.lblInfo->repaint();
    // The flag is read before events run, so a Cancel click handled inside letEventsRun is
    // reported only by the next call.
    const bool result = w.m_continue;
    ui::letEventsRun();
    return result;
}

void ZVSProcessando::cancel() {
    ui::letEventsRun();
    m_continue = false;
}

bool ZVSProcessando::event(QEvent *e) {
    if (e->type() == QEvent::WindowActivate) {
        update();
        if (m_hideOnActivate)
            hide();
    }
    return QDialog::event(e);
}

bool ZVSProcessando::eventFilter(QObject *watched, QEvent *e) {
    if (watched == cmdCancelar && e->type() == QEvent::Enter)
        ui::letEventsRun();
    return QDialog::eventFilter(watched, e);
}

void ZVSProcessando::closeEvent(QCloseEvent *e) {
    ui::markUnloaded(this);
    // Only the shared instance clears the pointer; closing another instance leaves the shared one
    // in place.
    if (sharedProcessando == this)
        sharedProcessando = nullptr;
    QDialog::closeEvent(e);
}

} // namespace zp
