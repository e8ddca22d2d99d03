/*
 * Guards event delivery so an exception escaping a slot or handler is logged and shown instead of
 * ending the program. notify() catches three kinds: an Error with its number, description and
 * detail, a standard exception, or anything else. It passes what is known to reportUncaught, which
 * logs it and then calls the reporter held by installedReporter, or a critical message box when
 * none is set. m_reporting stops a second error from opening another report while one is on
 * screen.
 */
#include "platform/ui/application.h"

#include "platform/core/log.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"

#include <QEvent>
#include <QMetaEnum>

#include <exception>

namespace zp::ui {

namespace {

// Function-local static shared by every Application; it starts empty, so the message box is used
// until setErrorReporter is called.
Application::ErrorReporter &installedReporter() {
    static Application::ErrorReporter reporter;
    return reporter;
}

QString receiverName(QObject *receiver) {
    if (!receiver)
        return QStringLiteral("(none)");
    // For example "QPushButton okButton", or just the class name when the object has no name.
    QString name = QString::fromLatin1(receiver->metaObject()->className());
    if (!receiver->objectName().isEmpty())
        name += u' ' + receiver->objectName();
    return name;
}

QString eventName(QEvent *event) {
    if (!event)
        return QString();
    // valueToKey gives null for a type outside the enum, such as a user event, so the number is
    // shown instead.
    const char *key = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
    return key ? QString::fromLatin1(key) : QString::number(int(event->type()));
}

} // namespace

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

Application::ErrorReporter Application::setErrorReporter(ErrorReporter reporter) {
    // Moving the old reporter out before assigning lets it be returned; installing an empty
    // reporter brings back the message box.
    ErrorReporter previous = std::move(installedReporter());
    installedReporter() = std::move(reporter);
    return previous;
}

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const Error &e) {
        reportUncaught(receiver, event, e.number(), e.description(), e.detail());
    } catch (const std::exception &e) {
        reportUncaught(receiver, event, 0, errors::unexpectedText(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        // Neither the program's error nor a standard exception: only its kind is known.
        reportUncaught(receiver, event, 0, errors::unexpectedText(QString()),
                       QStringLiteral("an exception of an unknown type"));
    }
    // Reached only after an exception; Qt is told the event was not handled.
    return false;
}

void Application::reportUncaught(QObject *receiver, QEvent *event, int number, const QString &description,
                                 const QString &detail) {
    log::warning(zpShell(), QStringLiteral("uncaught error %1 in %2 (%3 event): %4%5")
                                .arg(QString::number(number), receiverName(receiver), eventName(event), description,
                                     detail.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(detail)));
    // One report at a time: an error thrown while the report is on screen
    // (its dialog runs the event loop) is only logged.
    if (m_reporting)
        return;
    m_reporting = true;
    // The reporter or message box may throw in turn; catching here keeps that from leaving notify
    // and lets m_reporting be reset below.
    try {
        const ErrorReporter &reporter = installedReporter();
        if (reporter)
            reporter(number, description);
        else
            messageBox(number ? QStringLiteral("%1 (%2)").arg(description, QString::number(number)) : description,
                       mb::Critical);
    } catch (const Error &e) {
        log::warning(zpShell(), QStringLiteral("the error could not be shown: error %1: %2")
                                    .arg(QString::number(e.number()), e.description()));
    } catch (const std::exception &e) {
        log::warning(zpShell(), QStringLiteral("the error could not be shown: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        log::warning(zpShell(), QStringLiteral("the error could not be shown: an exception of an unknown type"));
    }
    m_reporting = false;
}

} // namespace zp::ui
