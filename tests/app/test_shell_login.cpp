// The login window: stored server and login, the command line, automatic
// login, the test connection and its failure paths, on an embedded database.

#include "app/appfixture.h"
#include "app/shell/Menu.h"
#include "app/shell/demoseed.h"
#include "app/shell/frmLogin.h"
#include "common/data/mainmod.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

using zp::frmLogin;
using zp::ui::DialogScript;

// One settings section serves both the values written by store() and those read back by stored().
const QString kSection = QStringLiteral("frmLogin");

class ShellLogin : public zp::test::AppFixture {
protected:
    // Answers any box a test does not expect, so none can block; tests that
    // count boxes install their own script over it.
    DialogScript m_unexpected;

    // Without this, hiding the login window or the menu could be taken as the last window closing
    // and ask the application to quit mid-suite.
    void SetUp() override {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        // Clearing the section stops stored values from an earlier test from filling the boxes.
        zp::ui::deleteSetting(zp::ui::appName(), kSection);
        // The fixture's settings point at the database: the login must write them.
        zp::MainMod::strSQL_Servidor.clear();
        zp::MainMod::strSQL_Login.clear();
    }
    // Runs after each test, even one that failed part way, so the next test starts without the
    // menu, with demo::reset done and with an empty section.
    void TearDown() override {
        EXPECT_EQ(m_unexpected.shown().size(), 0u);
        closeMainWindow();
        zp::shell::demo::reset();
        zp::ui::deleteSetting(zp::ui::appName(), kSection);
    }

    // m_menu is a QPointer, so it turns null by itself if the main window is deleted.
    std::unique_ptr<frmLogin> makeLogin(const QString &commandLine) {
        auto login = std::make_unique<frmLogin>(commandLine);
        QObject::connect(login.get(), &frmLogin::mainWindowOpened, [this](QWidget *w) { m_menu = w; });
        return login;
    }

    void closeMainWindow() {
        if (m_menu)
            m_menu->close();
        // Deleting closed windows now, instead of at a later event loop turn, lets the next table
        // case start with no main window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_menu = nullptr;
    }

    static void store(const QString &server, const QString &login) {
        zp::ui::saveSetting(kSection, QStringLiteral("SQL_Servidor"), server);
        zp::ui::saveSetting(kSection, QStringLiteral("SQL_Login"), login);
    }
    static QString stored(const QString &key) { return zp::ui::getSetting(kSection, key, QStringLiteral("<none>")); }

    static QLineEdit *box(frmLogin &login, const char *name) {
        return login.findChild<QLineEdit *>(QString::fromLatin1(name));
    }

    QPointer<QWidget> m_menu;
};

// The command line reads "server;login;password". Fields are trimmed, fields past the third are
// ignored, and a blank field keeps the stored value. A lone server logs in only with a stored
// login. A login with no password field must replace "<before>" with an empty password.
TEST_F(ShellLogin, CommandLineTable) {
    const QString dbServer = db.serverName();
    struct Case {
        const char *name;
        QString storedServer, storedLogin;
        QString commandLine;  // "{db}" stands for the test database
        QString server, user; // boxes afterwards
        bool logsIn;
        QString password; // in the connection settings after a login
    };
    const QList<Case> cases = {
        {"blank", "{db}", "ana", "", "{db}", "ana", false, {}},
        {"only blanks", "{db}", "ana", "     ", "{db}", "ana", false, {}},
        {"one field with a stored login", "outro", "ana", "{db}", "{db}", "ana", true, ""},
        {"one field without a stored login", "", "", "{db}", "{db}", "", false, {}},
        {"server and two semicolons", "", "ana", "{db};;", "{db}", "ana", true, ""},
        {"two fields", "", "", "{db};joana", "{db}", "joana", true, ""},
        {"three fields", "", "", "{db};joana;segredo", "{db}", "joana", true, "segredo"},
        {"documented form with a final semicolon", "", "", "{db};joana;segredo;", "{db}", "joana", true, "segredo"},
        {"extra fields ignored", "", "", "{db};joana;segredo;mais;ainda", "{db}", "joana", true, "segredo"},
        {"blanks around every field", "", "", "   {db}  ;  joana  ;  segredo  ", "{db}", "joana", true, "segredo"},
        {"blank pieces keep the stored values", "{db}", "ana", " ; ; segredo", "{db}", "ana", true, "segredo"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // text is taken by value, so replace changes a copy and the case data stays intact for the
        // next use.
        auto fill = [&](QString text) { return text.replace(QStringLiteral("{db}"), dbServer); };
        store(fill(c.storedServer), c.storedLogin);
        zp::MainMod::strSQL_Password = QStringLiteral("<before>");
        DialogScript script;
        auto login = makeLogin(fill(c.commandLine));
        login->Load();

        EXPECT_EQ(box(*login, "txtServidor")->text(), fill(c.server));
        EXPECT_EQ(box(*login, "txtLogin")->text(), c.user);
        EXPECT_EQ(login->loggedIn(), c.logsIn);
        EXPECT_EQ(bool(m_menu), c.logsIn);
        EXPECT_EQ(login->isVisible(), !c.logsIn);
        EXPECT_EQ(script.shown().size(), 0u);
        if (c.logsIn) {
            EXPECT_EQ(zp::MainMod::strSQL_Servidor, fill(c.server));
            EXPECT_EQ(zp::MainMod::strSQL_Login, c.user);
            EXPECT_EQ(zp::MainMod::strSQL_Password, c.password);
            EXPECT_EQ(zp::MainMod::strSQL_Autenticacao, QStringLiteral("SQL"));
            EXPECT_EQ(stored(QStringLiteral("SQL_Servidor")), fill(c.server));
            EXPECT_EQ(stored(QStringLiteral("SQL_Login")), c.user);
        } else {
            EXPECT_EQ(login->focusWidget(), box(*login, "txtPassword"));
            EXPECT_TRUE(box(*login, "txtPassword")->text().isEmpty());
        }
        closeMainWindow();
    }
}

TEST_F(ShellLogin, LongEmbeddedPathIsKeptWhole) {
    // The path is built to run the server past 50 characters.
    const QString folder = db.folder().file(QStringLiteral("a-folder-name-long-enough/to-pass-fifty-characters"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/brelvix.db");
    ASSERT_TRUE(QFile::copy(db.databasePath(), file));
    const QString server = QStringLiteral("sqlite:") + file;
    ASSERT_GT(server.size(), 50);

    DialogScript script;
    auto login = makeLogin(server + QStringLiteral(";joana;"));
    login->Load();
    EXPECT_TRUE(login->loggedIn());
    EXPECT_EQ(zp::MainMod::strSQL_Servidor, server);
    EXPECT_EQ(script.shown().size(), 0u);
    // server.left(50).mid(7) is the first 50 characters without the 7-character "sqlite:" prefix.
    // That file must not exist, which shows no database was opened at a path cut short.
    EXPECT_FALSE(QFileInfo::exists(server.left(50).mid(7)));
}

// Counts the times a widget was shown.
class ShowCounter : public QObject {
public:
    int shows = 0;

protected:
    // Returns false so the Show event still reaches the login window.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

// A command-line login that fails shows its one error box without first showing the login window
// or any other top-level window.
TEST_F(ShellLogin, FailedCommandLineLoginShowsTheErrorAndLeavesNoWindow) {
    const QString missing = QStringLiteral("sqlite:") + db.folder().file(QStringLiteral("no/such/folder/x.db"));
    DialogScript script;
    auto login = makeLogin(missing + QStringLiteral(";joana;segredo"));
    ShowCounter counter;
    login->installEventFilter(&counter);
    login->Load();

    EXPECT_EQ(script.shown().size(), 1u);
    // The error never stands over a login window that was shown but not yet painted.
    EXPECT_EQ(counter.shows, 0);
    EXPECT_FALSE(login->loggedIn());
    EXPECT_FALSE(login->isVisible());
    EXPECT_FALSE(m_menu);
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    // The command line's server and login are stored as the last ones; the password nowhere.
    EXPECT_EQ(stored(QStringLiteral("SQL_Servidor")), missing);
    EXPECT_EQ(stored(QStringLiteral("SQL_Login")), QStringLiteral("joana"));
    QFile ini(zp::ui::settingsFilePath(zp::ui::appName()));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // The whole settings file is searched, so the password is in no key at all.
    EXPECT_FALSE(ini.readAll().contains("segredo"));
}

// A typed password becomes the connection password but never enters the settings file. The file is
// read after the menu closes, to cover anything written on closing.
TEST_F(ShellLogin, TypedLoginSucceedsAndStoresServerAndLoginOnly) {
    store(QString(), QString());
    DialogScript script;
    auto login = makeLogin(QString());
    login->Load();
    ASSERT_TRUE(login->isVisible());

    box(*login, "txtServidor")->setText(db.serverName());
    box(*login, "txtLogin")->setText(QStringLiteral("joana"));
    QTest::keyClicks(box(*login, "txtPassword"), QStringLiteral("s3gr3do-typed"));
    QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("cmdEntrar")), Qt::LeftButton);

    EXPECT_TRUE(login->loggedIn());
    EXPECT_FALSE(login->isVisible());
    ASSERT_TRUE(m_menu);
    EXPECT_TRUE(m_menu->isVisible());
    EXPECT_EQ(zp::MainMod::strSQL_Password, QStringLiteral("s3gr3do-typed"));
    EXPECT_EQ(stored(QStringLiteral("SQL_Servidor")), db.serverName());
    EXPECT_EQ(stored(QStringLiteral("SQL_Login")), QStringLiteral("joana"));
    closeMainWindow();
    QFile ini(zp::ui::settingsFilePath(zp::ui::appName()));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains("s3gr3do-typed"));
    EXPECT_EQ(script.shown().size(), 0u);
}

TEST_F(ShellLogin, FailedTypedLoginKeepsTheWindowForAnotherTry) {
    store(QString(), QStringLiteral("joana"));
    DialogScript script;
    auto login = makeLogin(QString());
    login->Load();
    auto *ok = login->findChild<QPushButton *>(QStringLiteral("cmdEntrar"));

    // A blank server fails without a message.
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(script.shown().size(), 0u);
    EXPECT_TRUE(login->isVisible());
    EXPECT_EQ(login->focusWidget(), box(*login, "txtPassword"));

    // An unreachable server shows the connection error once.
    box(*login, "txtServidor")->setText(QStringLiteral("sqlite:") + db.folder().file(QStringLiteral("none/x.db")));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(script.shown().size(), 1u);
    EXPECT_TRUE(login->isVisible());
    EXPECT_FALSE(login->loggedIn());
    EXPECT_EQ(login->focusWidget(), box(*login, "txtPassword"));

    // Corrected, the next try succeeds.
    box(*login, "txtServidor")->setText(db.serverName());
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(login->loggedIn());
    EXPECT_TRUE(m_menu);
    EXPECT_EQ(script.shown().size(), 1u);
}

// cmdFechar asks for the program to end and leaves the stored server as it was. Closing the window
// by other means stores the server and login boxes, though the password never enters the file.
TEST_F(ShellLogin, FecharStoresNothingAndTheCloseBoxStoresBoth) {
    store(QStringLiteral("antigo"), QStringLiteral("ana"));
    {
        auto login = makeLogin(QString());
        bool ended = false;
        QObject::connect(login.get(), &frmLogin::programEndRequested, [&] { ended = true; });
        login->Load();
        box(*login, "txtServidor")->setText(QStringLiteral("novo"));
        QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("cmdFechar")), Qt::LeftButton);
        EXPECT_TRUE(ended);
        EXPECT_FALSE(login->isVisible());
        EXPECT_EQ(stored(QStringLiteral("SQL_Servidor")), QStringLiteral("antigo"));
    }
    {
        auto login = makeLogin(QString());
        login->Load();
        box(*login, "txtServidor")->setText(QStringLiteral("novo"));
        box(*login, "txtLogin")->setText(QStringLiteral("rui"));
        box(*login, "txtPassword")->setText(QStringLiteral("nunca-guardada"));
        login->close();
        EXPECT_EQ(stored(QStringLiteral("SQL_Servidor")), QStringLiteral("novo"));
        EXPECT_EQ(stored(QStringLiteral("SQL_Login")), QStringLiteral("rui"));
        EXPECT_FALSE(login->loggedIn());
    }
    QFile ini(zp::ui::settingsFilePath(zp::ui::appName()));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains("nunca-guardada"));
}

// A password written into an "odbc:" server goes to the password box: the
// server box, the settings file and the caption of the error never hold it.
TEST_F(ShellLogin, APasswordTypedIntoAnOdbcServerGoesToThePasswordBox) {
    store(QString(), QStringLiteral("joana"));
    DialogScript script;
    auto login = makeLogin(QString());
    login->Load();
    // The PWD field is cut from the server text while APP is kept. Its value moves to the password
    // box and the connection password, and one notice is shown before the connection error.
    box(*login, "txtServidor")->setText(QStringLiteral("odbc:Driver=NoSuchDriver;PWD=Xq9zPw;APP=z"));
    QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("cmdEntrar")), Qt::LeftButton);

    ASSERT_EQ(script.shown().size(), 2u); // where the password goes, then the connection error
    EXPECT_EQ(script.shown()[0].text,
              QStringLiteral("A password escreve-se na caixa Password, não no nome do servidor."));
    EXPECT_FALSE(script.shown()[1].title.contains(QStringLiteral("Xq9zPw")));
    EXPECT_EQ(box(*login, "txtServidor")->text(), QStringLiteral("odbc:Driver=NoSuchDriver;APP=z"));
    EXPECT_EQ(box(*login, "txtPassword")->text(), QStringLiteral("Xq9zPw"));
    EXPECT_EQ(zp::MainMod::strSQL_Password, QStringLiteral("Xq9zPw"));
    login->close();
    EXPECT_EQ(stored(QStringLiteral("SQL_Servidor")), QStringLiteral("odbc:Driver=NoSuchDriver;APP=z"));

    // A settings file written before keeps it out of the server box too.
    store(QStringLiteral("odbc:DSN=Rede;Password={Xq9zPw}"), QStringLiteral("joana"));
    auto again = makeLogin(QString());
    again->Load();
    EXPECT_EQ(box(*again, "txtServidor")->text(), QStringLiteral("odbc:DSN=Rede"));
    again->close();
    QFile ini(zp::ui::settingsFilePath(zp::ui::appName()));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains("Xq9zPw"));
    // Clears the connection password so it does not reach later tests.
    zp::MainMod::setPassword(QString());
}

TEST_F(ShellLogin, EnterMovesToTheNextBoxAndTheIconBecomesShared) {
    auto login = makeLogin(QString());
    login->Load();
    EXPECT_FALSE(zp::MainMod::picIconeAplicacao.isNull());
    EXPECT_EQ(login->windowTitle(), QStringLiteral("ZPontivo - Acesso"));
    login->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(login.get()));
    QLineEdit *server = box(*login, "txtServidor");
    server->setFocus();
    QTest::keyClick(server, Qt::Key_Return);
    // Focus changes after Enter are checked only once pending events have run.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), box(*login, "txtLogin"));
}

TEST_F(ShellLogin, EnterOnTheFocusedOkLogsIn) {
    store(QString(), QString());
    DialogScript script;
    auto login = makeLogin(QString());
    login->Load();
    login->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(login.get()));
    box(*login, "txtServidor")->setText(db.serverName());
    box(*login, "txtLogin")->setText(QStringLiteral("joana"));
    QLineEdit *password = box(*login, "txtPassword");
    password->setFocus();
    QTest::keyClicks(password, QStringLiteral("s3gr3do"));
    // Enter in the last box moves on to Ok, as in every box; Enter on Ok presses it.
    QTest::keyClick(password, Qt::Key_Return);
    QCoreApplication::processEvents();
    auto *ok = login->findChild<QPushButton *>(QStringLiteral("cmdEntrar"));
    ASSERT_EQ(QApplication::focusWidget(), ok);
    EXPECT_FALSE(login->loggedIn());
    QTest::keyClick(ok, Qt::Key_Return);
    EXPECT_TRUE(login->loggedIn());
    EXPECT_FALSE(login->isVisible());
    ASSERT_TRUE(m_menu);
    EXPECT_EQ(zp::MainMod::strSQL_Password, QStringLiteral("s3gr3do"));
    EXPECT_EQ(script.shown().size(), 0u);
}

} // namespace
