/*
 * Lets the user tick contacts and distribution lists read through a ContactSource and returns
 * their e-mail addresses as one text. The constructor builds the list, the button frame and the
 * key preview. ShowForm sets up the columns, fills the list through LoadContacts and runs the
 * window modally; selectContacts turns the ticked rows into m_result and accepts. One lazily made
 * CListViewManager is shared by ShowForm, LoadContacts and selectContacts. applyResizeRule, called
 * on every show and resize, enforces the minimum size and places the controls through
 * layoutControls.
 */
#include "listview/ZBrowseForOutLookContacts.h"

#include "common/ui/forms.h"
#include "common/ui/keyboard.h"
#include "listview/BrowseForOutLookContacts.h"
#include "listview/CListViewManager.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/listview.h"
#include "platform/ui/twips.h"
#include "platform/ui/waitcursor.h"

#include <QApplication>
#include <QFrame>
#include <QPushButton>
#include <QResizeEvent>
#include <QSet>
#include <algorithm>

namespace zp {

namespace {
// Places and sizes in twips.
constexpr double kDesignWidth = 7005, kDesignHeight = 4035;
// The minimum height (4380) is above the design height (4035), so the first show always grows the
// window to 4380 twips high.
constexpr double kMinWidth = 6480, kMinHeight = 4380;
// The list fills the window less these margins; the 1000 twips at the bottom hold the button
// frame.
constexpr double kListMarginRight = 100, kListMarginBottom = 1000;
// The frame sits kFrameGap below the list, with its right edge kFrameMarginRight in from the
// window's right edge.
constexpr double kFrameGap = 100, kFrameMarginRight = 150;
constexpr double kFrameWidth = 2535, kFrameHeight = 375;
// Cancelar starts 105 twips past Selecionar's right edge (1320 - 1215), and its right edge falls
// at 1320 + 1215 = 2535, exactly the frame's width.
constexpr double kButtonWidth = 1215, kButtonHeight = 375, kCancelLeft = 1320;
// Character codes the key preview compares KeyAscii with.
constexpr int kCharEsc = 27, kCharEnter = 13;

// Used both as the column's caption and its key, and later by OrderByField to sort by the name
// column.
const QString kNome = QStringLiteral("Nome");
const QString kEmail = QStringLiteral("Email");
} // namespace

// CustomizeWindowHint turns off the default title-bar buttons, so only the title, system menu and
// close button listed here appear.
ZBrowseForOutLookContacts::ZBrowseForOutLookContacts(contacts::ContactSource &source, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_source(source) {
    setObjectName(QStringLiteral("ZBrowseForOutLookContacts"));
    setWindowTitle(QStringLiteral("Contactos OutLook"));
    setSizeGripEnabled(true);

    lvwContacts = new ui::ReportListView(this);
    lvwContacts->setObjectName(QStringLiteral("lvwContacts"));
    // The Tag is what the key preview hands to ControlEnter through ui::controlTag.
    lvwContacts->setProperty("Tag", QStringLiteral("1"));
    // Checkboxes let each row be ticked; LoadContacts ticks every row it adds.
    lvwContacts->setCheckboxes(true);

    fraBotoes = new QFrame(this);
    fraBotoes->setObjectName(QStringLiteral("fraBotoes"));
    fraBotoes->setFrameShape(QFrame::NoFrame);
    // The frame keeps this size; layoutControls only moves it, using its width to align it to the
    // right.
    fraBotoes->resize(ui::twipsToPixelsX(kFrameWidth, this), ui::twipsToPixelsY(kFrameHeight, this));

    cmdSelecionar = new QPushButton(QStringLiteral("&Selecionar"), fraBotoes);
    cmdSelecionar->setObjectName(QStringLiteral("cmdSelecionar"));
    cmdSelecionar->setProperty("Tag", QStringLiteral("1"));
    // Neither button becomes the dialog's default, so Enter on a button is left to the key preview
    // below.
    cmdSelecionar->setAutoDefault(false);
    cmdSelecionar->setGeometry(0, 0, ui::twipsToPixelsX(kButtonWidth, this), ui::twipsToPixelsY(kButtonHeight, this));

    cmdCancelar = new QPushButton(QStringLiteral("&Cancelar"), fraBotoes);
    cmdCancelar->setObjectName(QStringLiteral("cmdCancelar"));
    cmdCancelar->setProperty("Tag", QStringLiteral("1"));
    cmdCancelar->setAutoDefault(false);
    cmdCancelar->setGeometry(ui::twipsToPixelsX(kCancelLeft, this), 0, ui::twipsToPixelsX(kButtonWidth, this),
                             ui::twipsToPixelsY(kButtonHeight, this));

    connect(cmdSelecionar, &QPushButton::clicked, this, &ZBrowseForOutLookContacts::selectContacts);
    connect(cmdCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click takes every ticked row, not just the one clicked.
    connect(lvwContacts, &QTreeWidget::itemDoubleClicked, this, &ZBrowseForOutLookContacts::selectContacts);

    // Esc in the list is dropped; Enter on a button presses it; every other
    // key follows the keyboard convention.
    ui::installKeyPreview(this, [this](int &KeyAscii, QWidget *active) {
        if (KeyAscii == kCharEsc && active == lvwContacts) {
            // Setting KeyAscii to 0 swallows the key.
            KeyAscii = 0;
            return;
        }
        if (KeyAscii == kCharEnter && (active == cmdSelecionar || active == cmdCancelar)) {
            KeyAscii = 0;
            // The cast holds because active was just compared with the two buttons.
            static_cast<QPushButton *>(active)->click();
            return;
        }
        Tessun::ControlEnter(KeyAscii, ui::controlTag(active));
    });

    // Starts at the design size with the controls placed for it; the minimum is applied only when
    // the window is shown.
    resize(ui::twipsToPixelsX(kDesignWidth, this), ui::twipsToPixelsY(kDesignHeight, this));
    layoutControls(size());
    Tessun::CenterForm(this);
}

ZBrowseForOutLookContacts::~ZBrowseForOutLookContacts() = default;

// Created on first use and parented to the dialog, so Qt deletes it with the dialog.
CListViewManager &ZBrowseForOutLookContacts::manager() {
    if (!m_manager)
        m_manager = new CListViewManager(this);
    return *m_manager;
}

QString ZBrowseForOutLookContacts::ShowForm() {
    // Cleared so that a cancel or a failed read returns "".
    m_result.clear();
    CListViewManager &m = manager();
    m.setListView(lvwContacts);
    m.AppendColumns(kNome, 3000, 0, 0, 0, QString(), kNome);
    m.AppendColumns(kEmail, 3000, 0, 0, 0, QString(), kEmail);
    // A failed read returns before the window is ever shown.
    if (!LoadContacts())
        return QString();
    ui::execDialog(*this);
    // m_result is set only by selectContacts, so a cancel or close leaves it empty.
    return m_result;
}

namespace {

// An address that is one recipient: no control character and no separator.
bool isOneAddress(const QString &address) {
    // Checks each UTF-16 unit; an empty address passes and is dropped later as blank.
    for (const QChar c : address) {
        const char16_t u = c.unicode();
        if (contacts::isControlCharacter(u) || u == u',' || u == u';')
            return false;
    }
    return true;
}

// What the book left out: the first lines named (a card by its file and
// line, a whole file by its name), the rest counted, so that the box keeps
// its size however large the book.
constexpr qsizetype kSkippedShown = 20;

// For example counted(1, "cartão", "cartões") gives "1 cartão" and counted(3, ...) gives "3
// cartões".
QString counted(qsizetype n, const char *one, const char *many) {
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
}

QString skippedText(const QList<contacts::Skipped> &skipped) {
    QStringList lines{QStringLiteral("Contactos ignorados por estarem mal formados:")};
    const qsizetype shown = std::min(skipped.size(), kSkippedShown);
    for (qsizetype i = 0; i < shown; ++i) {
        const contacts::Skipped &s = skipped.at(i);
        // A positive line marks a card inside a file; otherwise the whole file was skipped.
        lines << (s.line > 0 ? QStringLiteral("%1, linha %2: %3").arg(s.file).arg(s.line).arg(s.reason)
                             : QStringLiteral("%1: %2").arg(s.file, s.reason)); // a whole file
    }
    if (skipped.size() > shown) {
        // The totals count every skipped entry, the listed ones included.
        const auto cards = std::count_if(skipped.begin(), skipped.end(), [](const auto &s) { return s.line > 0; });
        QStringList total;
        if (cards > 0)
            total << counted(cards, "cartão", "cartões");
        if (skipped.size() > cards)
            total << counted(skipped.size() - cards, "ficheiro", "ficheiros");
        lines << QStringLiteral("… e mais %1. Ao todo, ficaram de fora %2.")
                     .arg(skipped.size() - shown)
                     .arg(total.join(QStringLiteral(" e ")));
    }
    return lines.join(u'\n');
}

} // namespace

bool ZBrowseForOutLookContacts::LoadContacts() {
    // The wait cursor is restored before the boxes the user must answer.
    ui::WaitCursor wait;
    CListViewManager &m = manager();
    contacts::ContactBook book;
    try {
        // Only Error is caught here; any other exception leaves LoadContacts and ShowForm.
        book = m_source.read();
    } catch (const Error &e) {
        // The error's number and description come first, then the general message.
        ui::messageBox(QStringLiteral("%1 - %2").arg(e.number()).arg(e.description()), ui::mb::Critical);
        wait.restore();
        ui::messageBox(QStringLiteral("Não foi possível ler os contactos!"), ui::mb::Critical);
        return false;
    }
    // Old rows are removed before refilling.
    lvwContacts->clearListItems();
    // Each row's texts are made first, a list's members joined once, and the
    // row goes into the list whole; a row without an address is never added.
    // The work is one pass over the entries and their members.
    lvwContacts->setSorted(false);
    for (const contacts::Entry &entry : std::as_const(book.entries)) {
        if (entry.kind == contacts::Entry::Other)
            continue;
        QString email;
        if (entry.kind == contacts::Entry::Contact) {
            for (const contacts::Address &a : entry.addresses) {
                // Only the first SMTP address counts: the break runs even when it fails
                // isOneAddress, so a contact whose first SMTP address holds "," is skipped even if
                // a later one would pass.
                if (a.type == QLatin1String("SMTP")) {
                    if (isOneAddress(a.address))
                        email = a.address;
                    break;
                }
            }
        } else {
            // Members that fail the check are dropped; for example "a@x" and "b@y;c@z" give "a@x".
            QStringList members;
            members.reserve(entry.members.size());
            for (const QString &member : entry.members)
                if (isOneAddress(member))
                    members << member;
            email = members.join(QStringLiteral(", "));
        }
        // Covers a contact with no usable SMTP address and a list with no usable member.
        if (email.trimmed().isEmpty())
            continue;
        // One line, cut: a name is shown, sorted and measured as its row's text.
        QTreeWidgetItem *row = lvwContacts->createListItem(contacts::shownText(entry.name, contacts::ShownNameLength));
        lvwContacts->setChecked(row, true);
        lvwContacts->setCellText(row, 1, email);
        lvwContacts->insertListItem(row);
    }
    // Sorting and selection run only when rows exist; rows are numbered from 1, as in
    // selectContacts.
    if (lvwContacts->itemCount() > 0) {
        m.OrderByField(kNome, 0);
        m.SetSelectedItem(1);
    }
    wait.restore();
    // Skipped entries are reported after the list is filled, and the load still counts as a
    // success.
    if (!book.skipped.isEmpty())
        ui::messageBox(skippedText(book.skipped), ui::mb::Exclamation);
    return true;
}

void ZBrowseForOutLookContacts::selectContacts() {
    CListViewManager &m = manager();
    // With nothing ticked, the window stays open and the focus goes back to the list.
    if (m.GetCheckedCount() == 0) {
        ui::messageBox(QStringLiteral("Não Seleccionou Nenhum Contacto!"), ui::mb::Exclamation);
        lvwContacts->setFocus();
        return;
    }
    // Each address once, in the order first met: a contact may be ticked on
    // its own and through one or more lists.
    QStringList picked;
    QSet<QString> seen;
    const int rows = lvwContacts->itemCount();
    // Rows run from 1 to itemCount.
    for (int r = 1; r <= rows; ++r) {
        if (!ui::ReportListView::isChecked(lvwContacts->listItem(r)))
            continue;
        const QString text = m.GetColumnValue(QStringLiteral("email"), r).toString();
        // Splitting on "," undoes the ", " join of list members. Rows "a@x, B@y" and "b@y" give
        // "a@x, B@y", keeping the first spelling met.
        for (const QString &part : text.split(u',')) {
            const QString address = part.trimmed();
            if (!address.isEmpty() && !seen.contains(address.toCaseFolded())) {
                seen.insert(address.toCaseFolded());
                picked << address;
            }
        }
    }
    m_result = picked.join(QStringLiteral(", "));
    // Accept ends execDialog, and ShowForm returns m_result.
    accept();
}

void ZBrowseForOutLookContacts::showEvent(QShowEvent *event) {
    // Applying the rule here makes the minimum hold from the first display.
    QDialog::showEvent(event);
    applyResizeRule();
}

void ZBrowseForOutLookContacts::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    applyResizeRule();
}

void ZBrowseForOutLookContacts::applyResizeRule() {
    // The controls are placed for the size the rule gives at once: the
    // resize asked for may come back later, or not at all.
    const QSize wanted(std::max(width(), ui::twipsToPixelsX(kMinWidth, this)),
                       std::max(height(), ui::twipsToPixelsY(kMinHeight, this)));
    // Resizing only when the size differs stops the loop: the resizeEvent it causes finds wanted
    // equal to size().
    if (wanted != size())
        resize(wanted);
    layoutControls(wanted);
}

void ZBrowseForOutLookContacts::layoutControls(const QSize &size) {
    const int w = size.width(), h = size.height();
    // Clamped at 0 so a window smaller than the margins gives an empty list, never a negative
    // size.
    lvwContacts->setGeometry(0, 0, std::max(0, w - ui::twipsToPixelsX(kListMarginRight, this)),
                             std::max(0, h - ui::twipsToPixelsY(kListMarginBottom, this)));
    // The frame's top lies 100 twips below the list, so its bottom falls at h - 1000 + 100 + 375 =
    // h - 525 twips.
    fraBotoes->move(w - fraBotoes->width() - ui::twipsToPixelsX(kFrameMarginRight, this),
                    lvwContacts->height() + ui::twipsToPixelsY(kFrameGap, this));
}

} // namespace zp

namespace zp::Tessun {

QString BrowseForOutLookContacts() {
    // The source is declared before the form, so it is destroyed after it and outlives the dialog
    // that references it.
    const std::unique_ptr<contacts::ContactSource> source = contacts::defaultSource();
    ZBrowseForOutLookContacts form(*source, QApplication::activeWindow());
    return form.ShowForm();
}

} // namespace zp::Tessun
