#pragma once
// The login window: the first window of the program. Proposes the last server
// and login, takes the password, writes the connection settings and tests
// them; on success it closes and opens the main window. Started with a
// command line naming server and login, it logs in by itself.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zp {

class frmLogin : public QWidget {
    Q_OBJECT
public:
    // commandLine: the text after the program's name ("server;login;password").
    explicit frmLogin(const QString &commandLine = QString(), QWidget *parent = nullptr);
    ~frmLogin() override;

    // The Load event: icon, centring, stored values, showing, command line.
    void Load();

    // True once a login has succeeded (the main window is then open).
    bool loggedIn() const { return m_loggedIn; }

signals:
    // "&Fechar": the program ends at once, nothing saved.
    void programEndRequested();
    // The main window was opened after a successful login.
    void mainWindowOpened(QWidget *mainWindow);

private:
    void cmdEntrar_Click();
    void cmdFechar_Click();
    bool login();
    // Moves a PWD= / Password= attribute of an "odbc:" server into the password
    // box (unless it holds one) and drops it from the server box; true when
    // there was one.
    bool takePasswordFromServer();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLineEdit *txtServidor;
    QLineEdit *txtLogin;
    QLineEdit *txtPassword;
    QPushButton *cmdEntrar;
    QPushButton *cmdFechar;

    QString m_commandLine;
    bool m_loggedIn = false;
    bool m_endWithoutSaving = false;
};

} // namespace zp
