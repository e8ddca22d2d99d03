/*
 * Runs the preview's find dialog. The page fields are checked when they lose focus and read again
 * as clamped page numbers on each search. Each Procurar click asks the print engine for the next
 * hit from the stored search position, turns the preview to that page, can draw a rectangle around
 * the hit in an overlay, and scrolls it into view. m_position and m_lastHitPage persist between
 * clicks, so repeated clicks walk forward through the hits; after the last hit the position goes
 * back to 0. The engine is held by reference, so it must outlive the dialog.
 */
#include "printing/preview/ZVSFind.h"

#include "common/ui/forms.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/framing.h"
#include "platform/ui/twips.h"
#include "printing/engine/printengine.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>

namespace zp {

namespace {

// Points at the dialog built last. QPointer turns it null once that dialog is destroyed, which
// happens when ShowProcurar returns, so current() answers nullptr between runs.
QPointer<ZVSFind> sharedFind;

// A page field's number: blanks around, sign, digits, "." decimals.
bool readNumber(const QString &text, double &value) {
    // QLocale::c() fixes "." as the decimal mark whatever the user's locale. Empty or blank text
    // fails, and any result that is not finite is refused as well.
    bool ok = false;
    value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value);
}

} // namespace

ZVSFind::ZVSFind(printing::PrintEngine &engine, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_engine(engine) {
    setObjectName(QStringLiteral("ZVSFind"));
    setWindowTitle(QStringLiteral("Procurar"));
    ui::offerNoMinimiseOrMaximise(this);
    // Fixed client area of 4470 x 2040 twips; every control below is also placed in twips.
    ui::fixClientTwips(this, 4470, 2040);

    auto label = [this](const QString &text, double top) {
        auto *l = new QLabel(text, this);
        ui::placeTwips(l, 120, top, 1455, 255);
    };
    auto lineEdit = [this](const char *name, double left, double top, double width) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        ui::placeTwips(e, left, top, width, 285);
        ui::selectAllOnFocus(e);
        return e;
    };
    auto checkBox = [this](const char *name, const QString &text, double top) {
        auto *c = new QCheckBox(text, this);
        c->setObjectName(QString::fromLatin1(name));
        ui::placeTwips(c, 2160, top, 2175, 255);
        return c;
    };
    auto button = [this](const char *name, const QString &text, double left) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        ui::placeTwips(b, left, 1560, 1335, 375);
        return b;
    };

    label(QStringLiteral("Página Inicial :"), 120);
    txtPagIni = lineEdit("txtPagIni", 1320, 120, 735);
    label(QStringLiteral("Página Final :"), 480);
    txtPagFim = lineEdit("txtPagFim", 1320, 480, 735);
    chkMarca = checkBox("chkMarca", QStringLiteral("&Marcar o texto encontrado"), 120);
    chkDifMn = checkBox("chkDifMn", QStringLiteral("&Diferenciar Maisc e Min."), 480);
    label(QStringLiteral("Texto a Procurar :"), 960);
    txtTexto = lineEdit("txtTexto", 120, 1200, 4215);
    cmdProcurar = button("cmdProcurar", QStringLiteral("&Procurar"), 1560);
    cmdCancelar = button("cmdCancelar", QStringLiteral("&Cancelar"), 3000);

    // Procurar is the default button, so Enter in any field runs a search. Cancelar never becomes
    // the default, even when it has the focus.
    cmdProcurar->setDefault(true);
    cmdProcurar->setAutoDefault(true);
    cmdCancelar->setAutoDefault(false);
    // Only the two page fields are filtered, for the focus-out check in eventFilter.
    txtPagIni->installEventFilter(this);
    txtPagFim->installEventFilter(this);
    connect(cmdProcurar, &QPushButton::clicked, this, &ZVSFind::cmdProcurar_Click);
    connect(cmdCancelar, &QPushButton::clicked, this, &QDialog::reject);

    Tessun::CenterForm(this);
    sharedFind = this;
}

ZVSFind::~ZVSFind() = default;

ZVSFind *ZVSFind::current() { return sharedFind.data(); }

qint16 ZVSFind::ShowProcurar(printing::PrintEngine &VPrinter, qint16 PagIni, qint16 PagFim, const QString &Texto,
                             std::function<void()> actLabelPag, QWidget *parent) {
    Q_UNUSED(Texto);
    // The dialog lives only for this call: the unique_ptr destroys it when the modal run ends,
    // which clears sharedFind. PagIni and PagFim only seed the fields; each click reads them back
    // through pageField.
    auto dialog = std::make_unique<ZVSFind>(VPrinter, parent);
    dialog->m_actLabelPag = std::move(actLabelPag);
    dialog->txtPagFim->setText(QString::number(PagFim));
    dialog->txtPagIni->setText(QString::number(PagIni));
    ui::execDialog(*dialog);
    return 0;
}

bool ZVSFind::event(QEvent *e) {
    // Each time the window becomes active, the text field takes the focus with its text selected,
    // so a new search can be typed at once, also after coming back from another window.
    if (e->type() == QEvent::WindowActivate) {
        txtTexto->setFocus(Qt::ActiveWindowFocusReason);
        txtTexto->selectAll();
    }
    return QDialog::event(e);
}

bool ZVSFind::eventFilter(QObject *watched, QEvent *e) {
    // A field left with text that is not a number is reset to "1" and refocused. An empty field
    // counts as not a number here, whereas pageField reads empty text as page 1 without changing
    // the field.
    if (e->type() == QEvent::FocusOut && (watched == txtPagIni || watched == txtPagFim)) {
        auto *field = static_cast<QLineEdit *>(watched);
        double value = 0;
        if (!readNumber(field->text(), value)) {
            field->setText(QStringLiteral("1"));
            // The focus goes back once the move away is over.
            QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
        }
    }
    // The event is never consumed, so the fields still handle their own focus-out.
    return QDialog::eventFilter(watched, e);
}

// A page field as a page of the document: rounded half to even, kept inside
// 1..page count; text that is no number becomes "1".
int ZVSFind::pageField(QLineEdit *field) {
    // Empty text keeps the value 0, which the clamp below turns into page 1. Example with 12
    // pages: " 2.5 " gives 2, "3.5" gives 4, "-4" gives 1 and "40" gives 12.
    double value = 0;
    if (!field->text().trimmed().isEmpty() && !readNumber(field->text(), value)) {
        field->setText(QStringLiteral("1"));
        value = 1;
    }
    const double page = std::nearbyint(std::clamp(value, -1e9, 1e9));
    // max(1, ...) keeps the upper bound at 1 or more, so a document with no pages still gives page
    // 1 and std::clamp never gets its bounds in the wrong order.
    return int(std::clamp(page, 1.0, double(std::max(1, m_engine.pageCount()))));
}

void ZVSFind::cmdProcurar_Click() {
    int a = pageField(txtPagIni);
    const int b = pageField(txtPagFim);
    const bool mark = chkMarca->isChecked();
    const bool matchCase = chkDifMn->isChecked();
    const QString text = txtTexto->text();

    // The result is the page of the next hit after m_position within a..b, or -1 when there is
    // none, narrowed to qint16.
    int r = qint16(m_engine.find(text, matchCase, a, b, m_position));
    // m_lastHitPage starts at 1, so a hit on page 1 never restarts the search. The loop ends
    // because each pass raises m_lastHitPage to r, and the next r must exceed it to go round
    // again.
    while (r > m_lastHitPage) {
        // The first hit on a page restarts the search at that page's top.
        a = r;
        // Writing r back into the start field makes the next click begin at this page.
        txtPagIni->setText(QString::number(r));
        m_position = 0;
        m_lastHitPage = qint16(r);
        r = qint16(m_engine.find(text, matchCase, a, b, m_position));
    }
    if (r == -1) {
        ui::messageBox(QStringLiteral("Fim de Pesquisa!"), ui::mb::Information, QString(), this);
        // The position goes back to 0 so the next click searches the range again from its start;
        // m_lastHitPage is left as it was.
        m_position = 0;
        return;
    }
    m_engine.setPreviewPage(r);
    if (m_actLabelPag)
        m_actLabelPag();
    const QRectF hit = m_engine.foundRect();
    if (mark) {
        m_engine.startOverlay(r, true);
        // The rectangle is transparent inside and drawn in an overlay on page r. The current pen
        // colour is saved here and restored after the rectangle, so later drawing on the engine
        // keeps it.
        const qint32 penColour = m_engine.penColor();
        m_engine.setBrushStyle(printing::brush::Transparent);
        m_engine.setPenColor(255);
        m_engine.setPenWidth(0.2);
        m_engine.drawRectangle(hit.left(), hit.top(), hit.right(), hit.bottom());
        m_engine.setPenColor(penColour);
        m_engine.endOverlay();
    }
    // The area scrolled to reaches 1000 below the hit's bottom, so some space under the hit also
    // comes into view.
    m_engine.scrollIntoView(hit.left(), hit.top(), hit.right(), hit.bottom() + 1000);
    // The engine goes on right after a hit handed back as its bottom.
    m_position = m_engine.foundRect().bottom();
}

} // namespace zp
