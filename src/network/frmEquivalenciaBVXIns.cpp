/*
 * Provides the modal dialog that adds or changes one equivalence row: entity selector, BVX code
 * and name, external code, reception folder with a browse button, active flag and the file-name
 * fields, plus a date-time flag and destination code for clients or a content-validation flag and
 * a note for suppliers. AbrirRegisto drives it in order: construct, carregar fills it from the
 * stored row and locks the key fields when one exists, execDialog runs it, and, unless it was
 * cancelled, gravar collects the values. gravarClick checks the entity, required boxes and folder
 * and then hides the dialog; closing it any other way marks it cancelled. The save itself is
 * deferred through core::whenNoWorkAside to saveEdit, which writes the row, tells the list window
 * to append or rewrite it, and makes the folder.
 */
#include "network/frmEquivalenciaBVXIns.h"

#include "common/controls/SelOpta.h"
#include "common/data/connexao.h"
#include "common/data/lookups.h"
#include "common/data/mainmod.h"
#include "common/text/filenames.h"
#include "common/text/strings.h"
#include "common/ui/forms.h"
#include "common/ui/keyboard.h"
#include "network/entityselector.h"
#include "network/equivalencefields.h"
#include "network/equivalences.h"
#include "network/frmEquivalenciaBVX.h"
#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/db/connection.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/framing.h"
#include "platform/ui/twips.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

namespace zp::network {

namespace {

// Builds the dialog's fonts: an MS Sans Serif face at the given point size, bold or not.
QFont msSansSerif(double points, bool bold) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Each box gets the Tag property "1", a cap on what can be typed, and has all its text selected
// when it gains focus.
QLineEdit *textBox(QWidget *parent, const char *name, int maxLength) {
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setProperty("Tag", QStringLiteral("1"));
    box->setMaxLength(maxLength);
    ui::selectAllOnFocus(box);
    return box;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &caption) {
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setProperty("Tag", QStringLiteral("1"));
    return box;
}

// Neither auto-default nor default, so Enter never clicks Gravar; keyPressEvent swallows Enter as
// well.
QPushButton *pushButton(QWidget *parent, const char *name, const QString &caption) {
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setProperty("Tag", QStringLiteral("1"));
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// Gives "S" only for a box that exists and is ticked; an unticked box, or a null pointer, gives
// "N".
QString flag(const QCheckBox *box) { return box && box->isChecked() ? QStringLiteral("S") : QStringLiteral("N"); }

// Ticks only for exactly "S"; null, "N" or any other text unticks, and a null box is left alone.
void tick(QCheckBox *box, const std::optional<QString> &value) {
    if (box)
        box->setChecked(value.value_or(QString()) == QLatin1String("S"));
}

// Saves an edit, then tells the list window (when it is still open) what to
// show and makes the row's folder. A refusal is shown over the dialog, or
// over the list window once the dialog is gone.
void saveEdit(const EquivalenceKind &kind, const EquivalenceValues &v, const QPointer<frmEquivalenciaBVX> &list,
              const QPointer<QWidget> &dialog) {
    // The deferred call opens its own connection; the dialog's earlier one is already closed.
    db::Connection conn;
    try {
        // A connection that cannot be opened ends the save silently apart from the log.
        if (!Gerex::Abre_Connexao(conn))
            return; // nothing saved, the list not told, no folder made
    } catch (const std::exception &e) {
        log::ignored(zpNetwork, QStringLiteral("Equivalence, opening"), e);
        return;
    }
    const auto refused = [&](const QString &why) {
        // The parent is chosen when the refusal is shown: the dialog if it still exists, else the
        // list window, else none.
        QWidget *over = dialog ? dialog.data() : static_cast<QWidget *>(list.data());
        ui::messageBox(QStringLiteral("O registo não foi gravado:\n") + why, ui::mb::OKOnly | ui::mb::Critical,
                       QString(), over);
    };
    SaveAction action;
    try {
        action = saveEquivalence(conn, kind, v);
    } catch (const Error &e) {
        refused(e.description());
        // After a refusal nothing later runs: the list is not told and no folder is made.
        return;
    } catch (const std::exception &e) {
        refused(QString::fromLocal8Bit(e.what()));
        return;
    }
    conn.close();

    // The list may go while it reloads (its events run): it is re-found after.
    if (QPointer<frmEquivalenciaBVX> listWindow = list)
        listWindow->CarregarRegistos(action == SaveAction::Inserted ? QStringLiteral("N") : QStringLiteral("A"),
                                     v.CodigoBVX);

    // The folder is made only after a successful save, and even when the list window has gone.
    createEquivalenceFolder(v.Directorio);
}

} // namespace

frmEquivalenciaBVXIns::frmEquivalenciaBVXIns(EquivalenceTable table, QWidget *parent)
    : QDialog(parent), m_kind(equivalenceKind(table)) {
    setObjectName(m_kind.dialogName);
    setWindowTitle(m_kind.dialogCaption);
    // A title bar with only a close button; offerNoMinimiseOrMaximise keeps minimise and maximise
    // out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ui::offerNoMinimiseOrMaximise(this);
    setWindowIcon(MainMod::picIconeAplicacao);

    auto *grid = new QGridLayout;
    int row = 0;
    // Each row puts its caption in column 0 and the field in column 1, then moves down; the file
    // fields get a 240-twip indent under their heading.
    auto addRow = [&](const QString &caption, QWidget *field, bool indented = false, bool bold = false) {
        auto *label = new QLabel(caption, this);
        if (bold)
            label->setFont(msSansSerif(8.25, true));
        if (indented)
            label->setIndent(ui::twipsToPixelsX(240, this));
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        ++row;
    };

    m_esel = new SelOpta(this);
    m_esel->setObjectName(QStringLiteral("eselEntidadesAutorizadas"));
    m_esel->setProperty("Tag", QStringLiteral("1"));
    m_esel->setFonte(msSansSerif(8.25, true));
    addRow(QStringLiteral("Entidades Autorizada"), m_esel, false, true);

    // The maximum lengths cap what each box accepts: 4 for the BVX code, 100 for the name, 20 for
    // the external code.
    m_txtCodigoBXV = textBox(this, "txtCodigoBXV", 4);
    addRow(QStringLiteral("Código da Entidade BVX"), m_txtCodigoBXV);
    m_txtDescricaoBVX = textBox(this, "txtDescricaoBVX", 100);
    addRow(QStringLiteral("Nome da Entidade BVX"), m_txtDescricaoBVX);
    m_txtCodigoExterno = textBox(this, "txtCodigoExterno", 20);
    addRow(QStringLiteral("Código da Entidade Externa"), m_txtCodigoExterno);

    m_txtCaminhoDirectoria = textBox(this, "txtCaminhoDirectoria", 200);
    m_cmdPesquisaPastas = new QPushButton(QStringLiteral("&L"), this);
    m_cmdPesquisaPastas->setObjectName(QStringLiteral("cmdPesquisaPastas"));
    m_cmdPesquisaPastas->setFocusPolicy(Qt::NoFocus); // no tab stop
    m_cmdPesquisaPastas->setAutoDefault(false);
    m_cmdPesquisaPastas->setFixedWidth(ui::twipsToPixelsX(375, this));
    auto *folderRow = new QWidget(this);
    auto *folderLayout = new QHBoxLayout(folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(0);
    folderLayout->addWidget(m_txtCaminhoDirectoria);
    folderLayout->addWidget(m_cmdPesquisaPastas);
    addRow(QStringLiteral("Directoria onde são colocados os ficheiros"), folderRow);

    m_chkActivo = checkBox(this, "chkActivo", m_kind.activoCaption);
    // The active box spans both columns, with no caption of its own.
    grid->addWidget(m_chkActivo, row++, 0, 1, 2);

    auto *heading = new QLabel(QStringLiteral("Dados do Ficheiro"), this);
    heading->setFont(msSansSerif(8.25, true));
    grid->addWidget(heading, row++, 0, 1, 2);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, row++, 0, 1, 2);

    m_txtNomeFicheiro = textBox(this, "txtNomeFicheiro", 50);
    addRow(QStringLiteral("Designação base do Ficheiro"), m_txtNomeFicheiro, true);
    // Only the client kind creates the date-time box and the destination code; the supplier kind
    // creates the content-validation box and the note instead.
    if (m_kind.isClient()) {
        m_chkDataHora = checkBox(this, "chkDataHora",
                                 QStringLiteral("Acrescentar Data e Hora à designação do Ficheiro (Objectivo: evitar "
                                                "sobreposição)"));
        grid->addWidget(m_chkDataHora, row++, 1);
    }
    m_txtNomeFicheiro_Extensao = textBox(this, "txtNomeFicheiro_Extensao", 10);
    addRow(QStringLiteral("Extensão do Ficheiro"), m_txtNomeFicheiro_Extensao, true);
    QLabel *note = nullptr;
    if (m_kind.isClient()) {
        m_txtCodigoDestino = textBox(this, "txtCodigoDestino", 10);
        addRow(QStringLiteral("Código de Destino (Conteúdo)"), m_txtCodigoDestino, true);
    } else {
        m_chkValidarConteudo = checkBox(this, "chkValidarConteudo",
                                        QStringLiteral("Entidade Identificada através do conteúdo do Ficheiro"));
        grid->addWidget(m_chkValidarConteudo, row++, 1);
        note = new QLabel(QStringLiteral("Atenção: Se a identificação da entidade não for efectuada através do "
                                         "conteúdo do ficheiro, prevalece a identificação referenciada na designação "
                                         "do próprio ficheiro."),
                          this);
        note->setObjectName(QStringLiteral("lblNota"));
        note->setWordWrap(true);
        note->setFont(msSansSerif(9.75, false));
        note->setFrameShape(QFrame::Box);
        note->setAutoFillBackground(true);
        QPalette palette = note->palette();
        palette.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
        note->setPalette(palette);
        grid->addWidget(note, row++, 1);
    }
    grid->setColumnStretch(1, 1);

    m_cmdGravar = pushButton(this, "cmdGravar", QStringLiteral("&Gravar"));
    m_cmdFechar = pushButton(this, "cmdFechar", QStringLiteral("&Fechar"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cmdGravar);
    buttons->addWidget(m_cmdFechar);
    buttons->addStretch(1);

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addStretch(1);
    outer->addLayout(buttons);

    // The tab chain follows the order the controls appear in for each kind, ending at Gravar and
    // Fechar.
    QList<QWidget *> order{m_esel,      m_txtCodigoBXV,   m_txtDescricaoBVX, m_txtCodigoExterno, m_txtCaminhoDirectoria,
                           m_chkActivo, m_txtNomeFicheiro};
    if (m_kind.isClient())
        order << m_chkDataHora << m_txtNomeFicheiro_Extensao << m_txtCodigoDestino;
    else
        order << m_txtNomeFicheiro_Extensao << m_chkValidarConteudo;
    order << m_cmdGravar << m_cmdFechar;
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // These four boxes have field rules, applied in eventFilter when they lose focus.
    for (QLineEdit *box : {m_txtCodigoBXV, m_txtCaminhoDirectoria, m_txtNomeFicheiro, m_txtNomeFicheiro_Extensao})
        box->installEventFilter(this);

    ui::installControlEnter(this);

    connect(m_cmdGravar, &QPushButton::clicked, this, &frmEquivalenciaBVXIns::gravarClick);
    connect(m_cmdFechar, &QPushButton::clicked, this, &frmEquivalenciaBVXIns::fecharClick);
    connect(m_cmdPesquisaPastas, &QPushButton::clicked, this, &frmEquivalenciaBVXIns::pesquisaPastasClick);
    // Counts as the user's choice only outside carregar, so setting the key in code does not mark
    // the entity as found.
    connect(m_esel, &SelOpta::SelClick, this, [this] {
        if (!m_loading)
            m_entityFound = true; // the user chose the entity
    });

    // Each dimension takes the larger of the designed twips size and the layout's hint, so no
    // control is squeezed; the size is then fixed.
    const QSize designed(ui::twipsToPixelsX(9975, this), ui::twipsToPixelsY(m_kind.dialogHeightTwips, this));
    setFixedSize(designed.expandedTo(sizeHint()));
}

void frmEquivalenciaBVXIns::AbrirRegisto(EquivalenceTable table, frmEquivalenciaBVX *list,
                                         const QString &strEntidadeAutorizada, const QString &strCodigoBVX) {
    // A QPointer, so gravar receives null when the list window was deleted while the dialog was
    // open.
    QPointer<frmEquivalenciaBVX> listWindow(list);
    // The dialog lives on this stack frame with no parent and is destroyed when AbrirRegisto
    // returns.
    frmEquivalenciaBVXIns dialog(table);
    dialog.carregar(strEntidadeAutorizada, strCodigoBVX);
    try {
        Tessun::CenterForm(&dialog);
    } catch (const std::exception &e) {
        log::ignored(zpNetwork, QStringLiteral("Centring"), e);
    }
    ui::execDialog(dialog);
    // Cancelled after Fechar or the title-bar close; only gravarClick clears the flag before
    // hiding.
    if (!dialog.cancelled())
        dialog.gravar(listWindow.data());
}

void frmEquivalenciaBVXIns::carregar(const QString &strEntidadeAutorizada, const QString &strCodigoBVX) {
    // Holds back the SelClick handler while the selector is set in code.
    m_loading = true;
    fillEntitySelector(*m_esel);
    try {
        m_esel->setChave(strEntidadeAutorizada);
        // Found tells whether the key matched a selector entry; false blocks saving in
        // gravarClick.
        m_entityFound = m_esel->Found();
    } catch (const std::exception &e) {
        log::ignored(zpNetwork, QStringLiteral("Equivalence, entity"), e);
        m_entityFound = true; // an empty selector: the first check says so
    }
    // Kept for gravarClick's message, which names the entity that was not found.
    m_askedEntity = strEntidadeAutorizada;

    // A blank code means a new row: nothing is read and every field stays editable.
    if (!text::isBlank(strCodigoBVX)) {
        db::Connection conn;
        bool opened = false;
        try {
            opened = Gerex::Abre_Connexao(conn);
        } catch (const std::exception &e) {
            log::ignored(zpNetwork, QStringLiteral("Equivalence, opening"), e);
        }
        if (opened) {
            bool existing = false;
            try {
                // When the pair is stored, its own entity replaces the one asked for, and every
                // box is filled from the row, null columns as empty text.
                if (const auto row = readEquivalence(conn, m_kind, strEntidadeAutorizada, strCodigoBVX)) {
                    existing = true;
                    const QString stored = row->CodigoBVXAutorizado.value_or(QString());
                    m_askedEntity = stored;
                    try {
                        m_esel->setChave(stored);
                        m_entityFound = m_esel->Found();
                    } catch (const std::exception &e) {
                        log::ignored(zpNetwork, QStringLiteral("Equivalence, stored entity"), e);
                        m_entityFound = false;
                    }
                    m_txtCodigoBXV->setText(row->CodigoBVX.value_or(QString()));
                    m_txtDescricaoBVX->setText(row->NomeBVX.value_or(QString()));
                    m_txtCodigoExterno->setText(row->CodigoExterno.value_or(QString()));
                    m_txtCaminhoDirectoria->setText(row->Directorio.value_or(QString()));
                    m_txtNomeFicheiro->setText(row->NomeFicheiro.value_or(QString()));
                    m_txtNomeFicheiro_Extensao->setText(row->NomeFicheiro_Extensao.value_or(QString()));
                    if (m_txtCodigoDestino)
                        m_txtCodigoDestino->setText(row->CodigoDestino.value_or(QString()));
                    tick(m_chkDataHora, row->NomeFicheiro_DataHora);
                    tick(m_chkValidarConteudo, row->ValidarConteudo);
                    tick(m_chkActivo, row->Activo);
                }
            } catch (const std::exception &e) {
                log::ignored(zpNetwork, QStringLiteral("Equivalence, reading"), e);
                existing = true; // a row that cannot be read can only be cancelled
            }
            // A stored row keeps its entity, code and name: these controls are disabled, matching
            // saveEquivalence, which updates only the editable columns.
            if (existing) {
                m_esel->setEnabled(false);
                m_txtCodigoBXV->setEnabled(false);
                m_txtDescricaoBVX->setEnabled(false);
            }
            conn.close();
        }
    }

    // A blank folder, for a new row or a stored row without one, takes the default from the kind's
    // ParamGeral column.
    if (text::isBlank(m_txtCaminhoDirectoria->text()))
        m_txtCaminhoDirectoria->setText(
            MainMod::Valor_Campo_str(QStringLiteral("ParamGeral"), m_kind.defaultFolderColumn));
    m_loading = false;
}

void frmEquivalenciaBVXIns::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        // Focus goes to the selector, or to the external code when the selector is disabled for a
        // stored row.
        if (m_esel->isEnabled())
            m_esel->setFocus();
        else
            m_txtCodigoExterno->setFocus();
    }
}

// Maps the box to its field; any other widget, or a box without a rule, is left alone.
void frmEquivalenciaBVXIns::applyFieldRule(QObject *box) {
    QLineEdit *edit = qobject_cast<QLineEdit *>(box);
    if (!edit)
        return;
    EquivalenceField field;
    if (edit == m_txtCodigoBXV)
        field = EquivalenceField::CodigoBVX;
    else if (edit == m_txtCaminhoDirectoria)
        field = EquivalenceField::Directorio;
    else if (edit == m_txtNomeFicheiro)
        field = EquivalenceField::NomeFicheiro;
    else if (edit == m_txtNomeFicheiro_Extensao)
        field = EquivalenceField::NomeFicheiro_Extensao;
    else
        return;
    const QString value = network::applyFieldRule(m_kind, field, edit->text());
    // The text is replaced only when the rule changed it, so an unchanged box keeps its cursor and
    // undo history.
    if (value != edit->text())
        edit->setText(value);
}

bool frmEquivalenciaBVXIns::eventFilter(QObject *watched, QEvent *event) {
    // A rule that throws is logged; the event still goes on to QDialog's own filter.
    if (event->type() == QEvent::FocusOut) {
        try {
            applyFieldRule(watched);
        } catch (const std::exception &e) {
            log::warning(zpNetwork, QStringLiteral("Field rule: %1").arg(QString::fromLocal8Bit(e.what())));
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmEquivalenciaBVXIns::keyPressEvent(QKeyEvent *event) {
    // Neither Enter nor Esc ever closes the window.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Accepted here, so QDialog never sees these keys: Esc does not reject and Enter does not
    // accept.
    case Qt::Key_Escape: event->accept(); return;
    default: QDialog::keyPressEvent(event);
    }
}

void frmEquivalenciaBVXIns::closeEvent(QCloseEvent *event) {
    // A title-bar close counts as a cancel, so AbrirRegisto saves nothing.
    m_cancelled = true;
    QDialog::closeEvent(event);
}

void frmEquivalenciaBVXIns::focusIfEnabled(QWidget *control) {
    // A disabled box cannot take focus, so it is skipped.
    if (control->isEnabled())
        control->setFocus();
}

void frmEquivalenciaBVXIns::gravarClick() {
    // A button pressed by its access key takes no focus: the box left still
    // gets its rule.
    if (QWidget *focused = focusWidget())
        applyFieldRule(focused);

    // Checks run in order: entity key set, entity found, then the six required boxes.
    if (text::isBlank(m_esel->Chave())) {
        ui::messageBox(QStringLiteral("Não definiu a Entidade Autorizada!"), ui::mb::OKOnly | ui::mb::Critical,
                       QString(), this);
        return;
    }
    if (!m_entityFound) {
        ui::messageBox(QStringLiteral("A Entidade Autorizada %1 não consta da lista de Entidades Autorizadas: "
                                      "o registo não pode ser gravado!")
                           .arg(m_askedEntity.trimmed()),
                       ui::mb::OKOnly | ui::mb::Critical, QString(), this);
        return;
    }
    for (QLineEdit *box : {m_txtCodigoBXV, m_txtDescricaoBVX, m_txtCodigoExterno, m_txtCaminhoDirectoria,
                           m_txtNomeFicheiro, m_txtNomeFicheiro_Extensao}) {
        // The first blank box takes focus with no message; CodigoDestino and the flags are not
        // required.
        if (text::isBlank(box->text())) {
            focusIfEnabled(box);
            return;
        }
    }
    // A folder the controller would refuse is never saved, nor made.
    const QString refusal = network::folderRefusal(m_txtCaminhoDirectoria->text());
    // folderRefusal gives an empty text for an accepted folder and a message otherwise.
    if (!refusal.isEmpty()) {
        ui::messageBox(refusal, ui::mb::OKOnly | ui::mb::Critical, QString(), this);
        focusIfEnabled(m_txtCaminhoDirectoria);
        return;
    }
    m_cancelled = false;
    // Hiding ends the modal run with m_cancelled false, so AbrirRegisto goes on to gravar.
    hide();
}

void frmEquivalenciaBVXIns::fecharClick() {
    m_cancelled = true;
    hide();
}

void frmEquivalenciaBVXIns::pesquisaPastasClick() {
    const QString folder =
        Tessun::BrowseForFolder(this, QStringLiteral("Indique o caminho :"), m_txtCaminhoDirectoria->text());
    // An empty result, as from a cancelled browse, keeps the current text; focus returns so the
    // folder's rule runs when the box is left.
    if (!folder.isEmpty())
        m_txtCaminhoDirectoria->setText(folder);
    m_txtCaminhoDirectoria->setFocus();
}

void frmEquivalenciaBVXIns::gravar(frmEquivalenciaBVX *list) {
    EquivalenceValues v;
    // Every value is copied out of the controls now, while the dialog still exists.
    v.CodigoBVXAutorizado = m_esel->Chave();
    v.CodigoBVX = m_txtCodigoBXV->text();
    v.NomeBVX = m_txtDescricaoBVX->text();
    v.CodigoExterno = m_txtCodigoExterno->text();
    v.Directorio = m_txtCaminhoDirectoria->text();
    v.NomeFicheiro = m_txtNomeFicheiro->text();
    v.NomeFicheiro_Extensao = m_txtNomeFicheiro_Extensao->text();
    v.Activo = flag(m_chkActivo);
    // Fields of the other kind stay empty strings.
    if (m_kind.isClient()) {
        v.NomeFicheiro_DataHora = flag(m_chkDataHora);
        v.CodigoDestino = m_txtCodigoDestino->text();
    } else {
        v.ValidarConteudo = flag(m_chkValidarConteudo);
    }
    // A supplier order written aside holds the database's write lock, and a
    // save that came in one of its event passes could not let events run
    // while it waits: the save, as asked, goes once the order is written
    // (the dialog is gone by then; its boxes are read now).
    core::whenNoWorkAside([kind = &m_kind, v, list = QPointer<frmEquivalenciaBVX>(list),
                           dialog = QPointer<QWidget>(this)] { saveEdit(*kind, v, list, dialog); });
}

} // namespace zp::network
