// zpontivo: starts with the login window; a successful login opens the main
// window, whose closing ends the program.
//
// Command line: "server;login;password" (the arguments are joined with one
// blank). The password argument is overwritten in memory as soon as it has
// been read, since other users can read a process's arguments.
//
// SIGTERM, SIGINT and SIGHUP (the session ending, the service manager) close
// the windows as the close box would, so the main window saves its placement
// and a running controller cycle finishes first.

#include "app/shell/commandline.h"
#include "app/shell/frmLogin.h"
#include "app/shell/version.h"
#include "common/data/mainmod.h"
#include "common/dialogs/PesquisaTabelas.h"
#include "network/registration.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"
#include "platform/ui/translations.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int s_signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_signalPipe[0], &byte, 1);
}

// Turns the termination signals into a close of every window, on the
// user-interface thread.
void watchTerminationSignals(QApplication &app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(s_signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(s_signalPipe[1], &byte, 1);
        QApplication::closeAllWindows();
        bool anyWindow = false;
        for (QWidget *w : QApplication::topLevelWidgets())
            anyWindow = anyWindow || w->isVisible();
        if (!anyWindow)
            QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

} // namespace

int main(int argc, char **argv) {
    zp::ui::Application app(argc, argv);
    zp::ui::useProgramLocale();
    QString commandLine = zp::shell::commandLineText(argc, argv);
    zp::shell::scrubPasswordArgument(argc, argv);

    QApplication::setApplicationName(QStringLiteral("zpontivo"));
    QApplication::setApplicationVersion(zp::shell::versionText());
    zp::ui::setApplicationTitle(zp::shell::programTitle());
    zp::ui::installFontSubstitutes();
    zp::ui::installQtTranslations();
    zp::PesquisaTabelas::reportUncaughtErrors();
    watchTerminationSignals(app);

    zp::network::registerWindows();

    // The login window lives for the whole run (hidden after the login), so
    // nothing deletes it while its Load event is still running.
    auto login = std::make_unique<zp::frmLogin>(commandLine);
    commandLine.fill(QLatin1Char(' '));
    commandLine.clear();
    QObject::connect(login.get(), &zp::frmLogin::programEndRequested, &app, [] { QCoreApplication::exit(0); });

    login->Load();
    const bool loggedIn = login->loggedIn();

    // A command-line login that failed leaves no window: the program ends.
    bool anyWindow = false;
    for (QWidget *w : QApplication::topLevelWidgets())
        anyWindow = anyWindow || w->isVisible();
    if (!anyWindow) {
        zp::MainMod::wipePassword();
        return loggedIn ? 0 : 1;
    }
    const int status = app.exec();
    zp::MainMod::wipePassword();
    return status;
}
