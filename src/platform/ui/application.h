#pragma once
// The program's QApplication. Its notify() is the last guard against an
// exception thrown from a slot or an event handler: Qt cannot carry one
// through its event loop (the program would end), so the error is logged
// (zp.shell), shown once through the error reporter installed here, and the
// program goes on.

#include <QApplication>
#include <QString>

#include <functional>

namespace zp::ui {

class Application : public QApplication {
public:
    // Shows an uncaught error: its number (0 for an error not of the
    // program's own type) and its description.
    using ErrorReporter = std::function<void(int number, const QString &description)>;

    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // The reporter that shows an uncaught error (a message box until one is
    // installed). Returns the one it replaces.
    static ErrorReporter setErrorReporter(ErrorReporter reporter);

private:
    // detail (the system's own words, or what was thrown) goes to the log only.
    void reportUncaught(QObject *receiver, QEvent *event, int number, const QString &description,
                        const QString &detail = QString());

    bool m_reporting = false;
};

} // namespace zp::ui
