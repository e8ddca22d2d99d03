/*
 * Drives the login. The constructor only builds the controls, so Load must be called next. Load
 * fills the boxes from the stored settings and the command line, then either logs in unattended or
 * shows the window. login copies the boxes into the MainMod connection globals, notes the server
 * for the demonstration, tests a connection and, on success, closes this window and opens the main
 * window. closeEvent stores the server, without any password attributes, and the login for the
 * next run, unless "&Fechar" ended the program.
 */
#include "app/shell/frmLogin.h"

#include "app/shell/Menu.h"
#include "app/shell/artwork.h"
#include "app/shell/commandline.h"
#include "app/shell/demoseed.h"
#include "common/data/connexao.h"
#include "common/data/mainmod.h"
#include "common/text/strings.h"
#include "common/ui/forms.h"
#include "common/ui/keyboard.h"
#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/core/secret.h"
#include "platform/db/connection.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/settings.h"
#include "platform/ui/twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace zp {

namespace {

// Settings section and keys under which the last server and login are kept between runs.
const QString kLoginSection = QStringLiteral("frmLogin");
const QString kKeyServidor = QStringLiteral("SQL_Servidor");
const QString kKeyLogin = QStringLiteral("SQL_Login");
constexpr int kMaxLength = 50;
constexpr int kMaxServerLength = 4096;

QFont sansSerif(double points, bool bold = false) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace

frmLogin::frmLogin(const QString &commandLine, QWidget *parent)
    : QWidget(parent, Qt::Window), m_commandLine(commandLine) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    setWindowTitle(QStringLiteral("ZPontivo - Acesso"));
    setWindowIcon(shell::programIcon());
    setFixedSize(ui::twipsToPixelsX(4095, this), ui::twipsToPixelsY(2070, this));

    auto addLabel = [this](const QString &text, int top) {
        auto *label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("Label1"));
        label->setGeometry(ui::twipsRect(this, 120, top, 1035, 255));
    };
    auto addBox = [this](const char *name, int top, int height, double points) {
        auto *box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        // Every box is limited to 50 characters; the server box is widened afterwards.
        box->setMaxLength(kMaxLength);
        box->setFont(sansSerif(points));
        box->setGeometry(ui::twipsRect(this, 1215, top, 2715, height));
        box->setProperty("Tag", QStringLiteral("1"));
        ui::selectAllOnFocus(box);
        return box;
    };

    addLabel(QStringLiteral("Servidor"), 180);
    txtServidor = addBox("txtServidor", 120, 360, 9.75);
    // The server box also takes "sqlite:PATH" and "odbc:CONNECTION-STRING",
    // which a limit of 50 characters would cut without a word.
    txtServidor->setMaxLength(kMaxServerLength);
    addLabel(QStringLiteral("Utilizador"), 600);
    txtLogin = addBox("txtLogin", 540, 360, 9.75);
    addLabel(QStringLiteral("Password"), 1035);
    txtPassword = addBox("txtPassword", 960, 420, 13.5);
    txtPassword->setEchoMode(QLineEdit::Password);

    cmdEntrar = new QPushButton(QStringLiteral("Ok"), this);
    cmdEntrar->setObjectName(QStringLiteral("cmdEntrar"));
    cmdEntrar->setFont(sansSerif(8.25, true));
    cmdEntrar->setGeometry(ui::twipsRect(this, 1215, 1500, 1335, 405));
    cmdEntrar->setProperty("Tag", QStringLiteral("1"));
    // The Ok button is neither default nor auto-default, so Enter in a box does not press it
    // through Qt's default-button mechanism.
    cmdEntrar->setAutoDefault(false);
    cmdEntrar->setDefault(false);

    cmdFechar = new QPushButton(QStringLiteral("&Fechar"), this);
    cmdFechar->setObjectName(QStringLiteral("cmdFechar"));
    cmdFechar->setGeometry(ui::twipsRect(this, 2595, 1500, 1335, 405));
    cmdFechar->setProperty("Tag", QStringLiteral("1"));
    cmdFechar->setAutoDefault(false);

    setTabOrder(txtServidor, txtLogin);
    setTabOrder(txtLogin, txtPassword);
    setTabOrder(txtPassword, cmdEntrar);
    setTabOrder(cmdEntrar, cmdFechar);

    connect(cmdEntrar, &QPushButton::clicked, this, &frmLogin::cmdEntrar_Click);
    connect(cmdFechar, &QPushButton::clicked, this, &frmLogin::cmdFechar_Click);
    ui::installControlEnter(this);
}

frmLogin::~frmLogin() {
    // The boxes' texts go with the widgets; the password box is cleared first.
    txtPassword->clear();
}

void frmLogin::Load() {
    // The icon is stored in MainMod, where the about and settings windows take it for their own.
    MainMod::picIconeAplicacao = windowIcon();
    try {
        Tessun::CenterForm(this);
    } catch (const Error &e) {
        log::warning(zpShell, QStringLiteral("Centring: %1").arg(e.description()));
    }
    // A password once written into an "odbc:" server is not proposed again.
    txtServidor->setText(db::withoutPasswordAttributes(ui::getSetting(kLoginSection, kKeyServidor, QString())));
    txtLogin->setText(ui::getSetting(kLoginSection, kKeyLogin, QString()));

    // The command line is split on ";" into server, login and password; for example
    // "sqlite:/x/brelvix.db;user;pw" fills all three boxes. A blank server or login piece keeps
    // the stored value, while a third piece is always copied, even when empty.
    if (!text::isBlank(m_commandLine)) {
        QStringList pieces;
        Tessun::StripString(m_commandLine, QStringLiteral(";"), pieces);
        // The command line is not needed any more: it holds the password.
        wipe(m_commandLine);
        if (pieces.size() > 0 && !text::isBlank(pieces[0]))
            txtServidor->setText(pieces[0]);
        if (pieces.size() > 1 && !text::isBlank(pieces[1]))
            txtLogin->setText(pieces[1]);
        if (pieces.size() > 2)
            txtPassword->setText(pieces[2]);
        wipe(pieces);
        // Runs after the command line is copied, so a PWD= or Password= attribute in an "odbc:"
        // server given there also moves into the password box.
        takePasswordFromServer();

        // An unattended login runs without showing the window: its error
        // must not stand over a window that was never painted.
        if (!text::isBlank(txtServidor->text()) && !text::isBlank(txtLogin->text())) {
            // The window closes afterwards whether or not the login succeeded, without ever having
            // been shown; closeEvent still stores the server and login.
            login();
            close();
            return;
        }
    }
    show();
    const QPointer<frmLogin> self(this);
    // Events run so the window paints; it may be closed and deleted meanwhile, so the guarded
    // pointer is checked before the focus is set.
    ui::letEventsRun();
    if (self)
        txtPassword->setFocus();
}

// Only "odbc:" servers are examined. When removing the password attributes leaves the text
// unchanged, there was nothing to move and nothing is touched. Otherwise the first attribute value
// goes to the password box only if that box is empty, and the server box keeps the text with the
// attributes removed.
bool frmLogin::takePasswordFromServer() {
    const QString server = txtServidor->text();
    if (db::backendOf(server) != db::Backend::Odbc)
        return false;
    const QStringList values = log::passwordAttributeValues(server);
    const QString without = db::withoutPasswordAttributes(server);
    if (without == server)
        return false;
    if (txtPassword->text().isEmpty() && !values.isEmpty())
        txtPassword->setText(values.first());
    txtServidor->setText(without);
    return true;
}

void frmLogin::cmdEntrar_Click() { login(); }

bool frmLogin::login() {
    // The hint is shown only for a visible window; an unattended login moves the password
    // silently.
    if (takePasswordFromServer() && isVisible())
        ui::messageBox(QStringLiteral("A password escreve-se na caixa Password, não no nome do servidor."),
                       ui::mb::Information);
    MainMod::strSQL_Servidor = txtServidor->text();
    MainMod::strSQL_Login = txtLogin->text();
    MainMod::setPassword(txtPassword->text());
    MainMod::strSQL_Autenticacao = QStringLiteral("SQL");

    // A first run on a new embedded database gets the demonstration.
    shell::demo::noteLoginServer(MainMod::strSQL_Servidor);

    bool opened = false;
    {
        db::Connection test;
        try {
            opened = Gerex::Abre_Connexao(test, QStringLiteral("Brelvix"), 10, 10, false);
            test.close();
        } catch (const Error &e) {
            log::warning(zpShell, QStringLiteral("Login: %1").arg(e.description()));
        } catch (const std::exception &e) {
            log::warning(zpShell, QStringLiteral("Login: %1").arg(QString::fromLocal8Bit(e.what())));
        }
    }
    if (!opened) {
        // On failure the window stays open with the password box focused for another try.
        txtPassword->setFocus();
        return false;
    }

    m_loggedIn = true;
    // The main window opens after this one closes; the program must not end
    // in between because no window is shown for a moment.
    const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    close();
    // The main window deletes itself when closed. The signal goes out before Load, so listeners
    // hold it while it loads.
    auto *menu = new Menu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    emit mainWindowOpened(menu);
    menu->Load();
    // The quit setting is restored only after the main window exists, so closing it later can end
    // the program.
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
    return true;
}

void frmLogin::cmdFechar_Click() {
    // Makes closeEvent skip storing the server and login; the end request is emitted only after
    // the window has closed.
    m_endWithoutSaving = true;
    close();
    emit programEndRequested();
}

void frmLogin::closeEvent(QCloseEvent *event) {
    if (!m_endWithoutSaving) {
        ui::saveSetting(kLoginSection, kKeyServidor, db::withoutPasswordAttributes(txtServidor->text()));
        ui::saveSetting(kLoginSection, kKeyLogin, txtLogin->text());
    }
    // The password box is cleared on every close, saved or not.
    txtPassword->clear();
    event->accept();
}

} // namespace zp
