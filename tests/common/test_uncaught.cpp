// An exception no caller caught, thrown from a slot: the application's last
// guard logs it, shows it once through the error reporter, and the program
// goes on.

#include "common/dialogs/PesquisaTabelas.h"
#include "platform/error.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace zp;

namespace {

// The zp.shell lines logged while alive.
class ShellLog {
public:
    // The static handler reaches the most recently constructed ShellLog through s_current. The
    // destructor puts back the handler that was installed before.
    ShellLog() {
        s_current = this;
        m_previous = qInstallMessageHandler(&ShellLog::handle);
    }
    ~ShellLog() {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList lines;

private:
    // Keeps messages whose category is exactly "zp.shell". Every other message is dropped here and
    // is not passed to the previous handler.
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &text) {
        if (s_current && context.category && QByteArray(context.category) == "zp.shell")
            s_current->lines.append(text);
    }
    static inline ShellLog *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
};

// Runs the event loop until a slot queued after `slot` has run; true when it ran.
bool runSlotThenGoOn(const std::function<void()> &slot) {
    // Two zero-delay timers on the same loop fire in the order they were queued, so the second
    // runs only after `slot` has been dispatched. It sets after and quits only if the throw was
    // caught inside the dispatch, letting the loop go on.
    QEventLoop loop;
    bool after = false;
    QTimer::singleShot(0, &loop, slot);
    QTimer::singleShot(0, &loop, [&] {
        after = true;
        loop.quit();
    });
    loop.exec();
    return after;
}

// Installs the program's reporter for one test, then puts the previous back.
class ReporterInstalled {
public:
    // setErrorReporter returns the reporter it replaces; that one is kept for the destructor, and
    // reportUncaughtErrors then installs the program's own reporter.
    ReporterInstalled() {
        m_previous = ui::Application::setErrorReporter(nullptr);
        PesquisaTabelas::reportUncaughtErrors();
    }
    ~ReporterInstalled() { ui::Application::setErrorReporter(m_previous); }

private:
    ui::Application::ErrorReporter m_previous;
};

} // namespace

// The assertion checks that the running application object is ui::Application, whose last guard
// these tests rely on.
TEST(UncaughtErrors, AThrowFromASlotIsLoggedShownOnceAndTheProgramGoesOn) {
    ASSERT_NE(dynamic_cast<ui::Application *>(QCoreApplication::instance()), nullptr)
        << "the tests run on the program's own application class";
    ReporterInstalled reporter;
    // The label's line breaks are turned into char 13 before the comparison, so the expected texts
    // are built with cr.
    const QChar cr(13);
    struct Case {
        const char *what;
        std::function<void()> slot;
        QString shown;
        QString logged;
    } cases[] = {
        {"the program's error", [] { throw Error(errors::InvalidPropertyValue); },
         QStringLiteral("Ocorreu uma Falha no Sistema") + cr + cr + cr + cr +
             QStringLiteral("[ 380 -> Valor de propriedade inválido ]"),
         QStringLiteral("uncaught error 380")},
        {"a number the reporter knows", [] { throw Error(errors::FileNotFound, QStringLiteral("a.txt")); },
         QStringLiteral("Processo/Validação não Executado") + cr + cr + QStringLiteral("Ficheiro Não Encontrado") + cr +
             cr + QStringLiteral("[ Ficheiro não encontrado (a.txt) ]"),
         QStringLiteral("uncaught error 53")},
        {"a standard exception", [] { throw std::runtime_error("falhou algo"); },
         QStringLiteral("Não foi possivel terminar o Processo") + cr + cr + cr + cr +
             QStringLiteral("[ Erro inesperado do programa (falhou algo) ]"),
         QStringLiteral("uncaught error 0")},
    };
    for (const Case &c : cases) {
        // A fresh script for each case. Its callback reads the message label and the title, then
        // accepts, so the dialog closes with no user.
        ui::DialogScript script;
        QString shown, caption;
        script.onDialog([&](QDialog &d) {
            shown = d.findChild<QLabel *>(QStringLiteral("lblMensagem"))->text();
            caption = d.windowTitle();
            return int(QDialog::Accepted);
        });
        // Created after the script, so only this case's lines are collected.
        ShellLog log;
        EXPECT_TRUE(runSlotThenGoOn(c.slot)) << c.what << ": the event loop went on";
        EXPECT_EQ(script.count(ui::ShownBox::Dialog), 1) << c.what;
        EXPECT_EQ(shown.replace(u'\n', cr), c.shown) << c.what;
        EXPECT_EQ(caption, ui::applicationTitle()) << c.what;
        // Each throw gives one zp.shell line beginning with "uncaught error" and the number: 380,
        // 53, or 0 for an exception that is not Error.
        ASSERT_EQ(log.lines.size(), 1) << c.what;
        EXPECT_TRUE(log.lines.first().startsWith(c.logged)) << c.what << ": " << log.lines.first().toStdString();
    }
    EXPECT_NE(QCoreApplication::instance(), nullptr);
}

// While a report is on screen, another uncaught throw is logged but opens no second dialog. The
// log order, 13 then 6, shows the first error is logged before its dialog opens. Once that dialog
// closes, the next error is shown again.
TEST(UncaughtErrors, AThrowWhileTheReportIsOnScreenIsOnlyLogged) {
    ReporterInstalled reporter;
    ui::DialogScript script;
    script.onDialog([](QDialog &) {
        // The report's own event loop runs a slot that throws again.
        runSlotThenGoOn([] { throw Error(errors::Overflow); });
        return int(QDialog::Accepted);
    });
    ShellLog log;
    // TypeMismatch is the outer error; Overflow is thrown from inside the dialog's callback.
    EXPECT_TRUE(runSlotThenGoOn([] { throw Error(errors::TypeMismatch); }));
    EXPECT_EQ(script.count(ui::ShownBox::Dialog), 1);
    ASSERT_EQ(log.lines.size(), 2);
    EXPECT_TRUE(log.lines.at(0).startsWith(QStringLiteral("uncaught error 13 "))) << log.lines.at(0).toStdString();
    EXPECT_TRUE(log.lines.at(1).startsWith(QStringLiteral("uncaught error 6 "))) << log.lines.at(1).toStdString();

    // The next error is shown again.
    ui::DialogScript next;
    next.onDialog([](QDialog &) { return int(QDialog::Accepted); });
    EXPECT_TRUE(runSlotThenGoOn([] { throw Error(errors::Overflow); }));
    EXPECT_EQ(next.count(ui::ShownBox::Dialog), 1);
}

// The system's words attached to an Error, and the note for a throw of 42, end the log line in
// brackets. A dialog still opens once, but its text must not contain them.
TEST(UncaughtErrors, TheSystemsWordsAndAnUnknownThrowAreLoggedNotShown) {
    ReporterInstalled reporter;
    struct Case {
        const char *what;
        std::function<void()> slot;
        QString logged; // in the one line logged, never on screen
    } cases[] = {
        {"the program's error with the system's words",
         [] { throw Error(errors::PermissionDenied, QStringLiteral("a.txt"), QStringLiteral("Operação recusada")); },
         QStringLiteral("[Operação recusada]")},
        {"neither the program's error nor a standard one", [] { throw 42; },
         QStringLiteral("[an exception of an unknown type]")},
    };
    for (const Case &c : cases) {
        ui::DialogScript script;
        QString shown;
        script.onDialog([&](QDialog &d) {
            shown = d.findChild<QLabel *>(QStringLiteral("lblMensagem"))->text();
            return int(QDialog::Accepted);
        });
        ShellLog log;
        EXPECT_TRUE(runSlotThenGoOn(c.slot)) << c.what;
        EXPECT_EQ(script.count(ui::ShownBox::Dialog), 1) << c.what;
        ASSERT_EQ(log.lines.size(), 1) << c.what;
        EXPECT_TRUE(log.lines.first().startsWith(QStringLiteral("uncaught error "))) << c.what;
        EXPECT_TRUE(log.lines.first().endsWith(c.logged)) << c.what << ": " << log.lines.first().toStdString();
        // mid(1).chopped(1) strips the brackets, so "[Operação recusada]" is searched for as
        // "Operação recusada".
        EXPECT_FALSE(shown.contains(c.logged.mid(1).chopped(1))) << c.what << ": " << shown.toStdString();
    }
}
