// Test entry point: the program's application class on the offscreen
// platform, with the per-user settings and data folders moved to a private
// temporary folder.

#include "platform/ui/application.h"
#include "platform/ui/fonts.h"
#include "support/locales.h"

#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qunsetenv("ZPONTIVO_PASSPHRASE");
    zp::ui::Application app(argc, argv);
    // A locale the run names but the system lacks would leave the C library
    // in C: every test would pass without testing what the run says.
    if (const QString missing = zp::test::missingEnvironmentLocale(); !missing.isEmpty()) {
        std::fprintf(stderr, "%s is not installed on this system (Debian: locales-all); no test runs\n",
                     missing.toLocal8Bit().constData());
        return 1;
    }
    // An error no slot caught fails the running test instead of waiting in a box.
    zp::ui::Application::setErrorReporter([](int number, const QString &description) {
        ADD_FAILURE() << "uncaught error " << number << ": " << description.toStdString();
    });
    zp::ui::installFontSubstitutes();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
