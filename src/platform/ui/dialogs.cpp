/*
 * Routes message boxes, input boxes and modal dialogs through one place so a live DialogScript can
 * answer them. Each entry point checks g_script first. With a script it records a ShownBox and
 * takes the next queued answer of its kind, or a default. Without one it runs the real Qt dialog
 * with Portuguese button texts. Scripts nest: the constructor saves the script it replaces and the
 * destructor restores it, so they must end in reverse order of creation.
 */
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

namespace zp::ui {

namespace {
// The innermost live script; null when none is alive.
DialogScript *g_script = nullptr;
QString g_title = QStringLiteral("ZPontivo");

// Takes from the front, so answers are used in the order queued; on an empty queue out is left
// untouched and false is returned.
template <typename T>
bool takeFirst(std::vector<T> &queue, T &out) {
    if (queue.empty())
        return false;
    out = std::move(queue.front());
    queue.erase(queue.begin());
    return true;
}

// The buttons' texts in Portuguese, whatever the system's language.
QString buttonText(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Ok: return QStringLiteral("OK");
    case QMessageBox::Cancel: return QStringLiteral("Cancelar");
    // "&" marks the mnemonic letter, so Alt+A picks Anular; OK and Cancelar have none.
    case QMessageBox::Abort: return QStringLiteral("&Anular");
    case QMessageBox::Retry: return QStringLiteral("&Repetir");
    case QMessageBox::Ignore: return QStringLiteral("&Ignorar");
    case QMessageBox::Yes: return QStringLiteral("&Sim");
    case QMessageBox::No: return QStringLiteral("&Não");
    default: return QString();
    }
}

struct ButtonSet {
    std::vector<std::pair<QMessageBox::StandardButton, int>> buttons; // button, answer
};

// The low three bits pick the buttons: YesNo|Question is 36, and 36 & 7 is 4. Values 6 and 7 fall
// to OK alone.
ButtonSet buttonsFor(int style) {
    using B = QMessageBox;
    switch (style & 7) {
    case mb::OKCancel: return {{{B::Ok, mb::OK}, {B::Cancel, mb::Cancel}}};
    case mb::AbortRetryIgnore: return {{{B::Abort, mb::Abort}, {B::Retry, mb::Retry}, {B::Ignore, mb::Ignore}}};
    case mb::YesNoCancel: return {{{B::Yes, mb::Yes}, {B::No, mb::No}, {B::Cancel, mb::Cancel}}};
    case mb::YesNo: return {{{B::Yes, mb::Yes}, {B::No, mb::No}}};
    case mb::RetryCancel: return {{{B::Retry, mb::Retry}, {B::Cancel, mb::Cancel}}};
    default: return {{{B::Ok, mb::OK}}};
    }
}

// DefaultButton3 wins when both bits are set; an index past the set, such as DefaultButton3 with
// OKCancel, falls back to the first button.
int defaultIndex(int style, std::size_t count) {
    std::size_t index = 0;
    if (style & mb::DefaultButton3)
        index = 2;
    else if (style & mb::DefaultButton2)
        index = 1;
    return int(index < count ? index : 0);
}
} // namespace

QString applicationTitle() { return g_title; }
void setApplicationTitle(const QString &title) { g_title = title; }

int messageBox(const QString &text, int style, const QString &title, QWidget *parent) {
    const QString caption = title.trimmed().isEmpty() ? g_title : title;
    const ButtonSet set = buttonsFor(style);
    const int def = defaultIndex(style, set.buttons.size());
    if (g_script) {
        g_script->m_shown.push_back({ShownBox::Message, caption, text, style});
        // A queued answer is returned as it stands, whatever buttons the style offers.
        int answer = 0;
        if (takeFirst(g_script->m_answers, answer))
            return answer;
        return set.buttons[def].second;
    }
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    // Bits 0x70 choose the icon: 48 is Exclamation, shown as Warning; any other value there shows
    // none.
    switch (style & 0x70) {
    case mb::Critical: box.setIcon(QMessageBox::Critical); break;
    case mb::Question: box.setIcon(QMessageBox::Question); break;
    case mb::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case mb::Information: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    QMessageBox::StandardButtons buttons;
    for (const auto &b : set.buttons)
        buttons |= b.first;
    box.setStandardButtons(buttons);
    for (const auto &b : set.buttons)
        box.button(b.first)->setText(buttonText(b.first));
    box.setDefaultButton(set.buttons[def].first);
    // exec returns the standard button that was clicked.
    const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const auto &b : set.buttons)
        if (b.first == clicked)
            return b.second;
    // Closed by Esc or the title bar: Cancel where offered, else the only button.
    for (const auto &b : set.buttons)
        if (b.second == mb::Cancel)
            return mb::Cancel;
    // With several buttons and no Cancel, such as YesNo, mb::Cancel is still returned.
    return set.buttons.size() == 1 ? set.buttons[0].second : mb::Cancel;
}

QString inputBox(const QString &prompt, const QString &title, const QString &defaultText, QWidget *parent) {
    const QString caption = title.trimmed().isEmpty() ? g_title : title;
    if (g_script) {
        g_script->m_shown.push_back({ShownBox::Input, caption, prompt, 0});
        QString answer;
        // With no queued text, answer stays empty, the same result as a cancelled box.
        takeFirst(g_script->m_inputs, answer);
        return answer;
    }
    QInputDialog input(parent);
    input.setWindowTitle(caption);
    input.setLabelText(prompt);
    input.setTextValue(defaultText);
    input.setOkButtonText(QStringLiteral("OK"));
    input.setCancelButtonText(QStringLiteral("Cancelar"));
    // Cancel returns an empty string, the same as OK with no text typed.
    return input.exec() == QDialog::Accepted ? input.textValue() : QString();
}

int execDialog(QDialog &dialog) {
    if (g_script) {
        // The dialog's objectName is recorded as its text, so a test tells dialogs apart by it.
        g_script->m_shown.push_back({ShownBox::Dialog, dialog.windowTitle(), dialog.objectName(), 0});
        std::function<int(QDialog &)> handler;
        if (takeFirst(g_script->m_handlers, handler))
            return handler(dialog);
        // The dialog is rejected without being shown, so its result reads Rejected.
        dialog.reject();
        return QDialog::Rejected;
    }
    return dialog.exec();
}

QString documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The home folder is used when the documents path is empty or is not an existing folder.
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// The script replaced is kept in m_previous and restored by the destructor.
DialogScript::DialogScript() : m_previous(g_script) { g_script = this; }
DialogScript::~DialogScript() { g_script = m_previous; }

void DialogScript::answer(int messageBoxAnswer) { m_answers.push_back(messageBoxAnswer); }
void DialogScript::answerInput(const QString &text) { m_inputs.push_back(text); }
void DialogScript::onDialog(std::function<int(QDialog &)> handler) { m_handlers.push_back(std::move(handler)); }

// Counts records of one kind made since the last clear().
int DialogScript::count(ShownBox::Kind kind) const {
    int n = 0;
    for (const auto &s : m_shown)
        n += s.kind == kind;
    return n;
}

} // namespace zp::ui
