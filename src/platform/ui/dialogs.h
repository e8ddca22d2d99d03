#pragma once
// One entry point for every message box, input box and modal dialog.
// A test installs a DialogScript to answer them without blocking.

#include <QString>
#include <functional>
#include <vector>

class QDialog;
class QWidget;

namespace zp::ui {

// Message box styles and answers, with the classic numeric values.
namespace mb {
constexpr int OKOnly = 0, OKCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5;
constexpr int Critical = 16, Question = 32, Exclamation = 48, Information = 64;
constexpr int DefaultButton2 = 256, DefaultButton3 = 512;
constexpr int OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7;
} // namespace mb

// The application's title, shown by a message box given no caption.
QString applicationTitle();
void setApplicationTitle(const QString &title);

// Shows a message box; returns the answer (mb::OK, mb::Yes, ...).
// A blank title shows the application's title.
int messageBox(const QString &text, int style = mb::OKOnly, const QString &title = QString(),
               QWidget *parent = nullptr);

// Shows an input box; returns the text typed, or "" when cancelled.
QString inputBox(const QString &prompt, const QString &title = QString(), const QString &defaultText = QString(),
                 QWidget *parent = nullptr);

// Runs a modal dialog; returns its result code (QDialog::Accepted, ...).
int execDialog(QDialog &dialog);

// Where a save dialog starts when the user has picked no folder yet: the
// user's documents folder where it exists (a fresh account may have none),
// else the home folder.
QString documentsFolder();

// What a script records of each box or dialog it answered.
struct ShownBox {
    enum Kind { Message, Input, Dialog } kind;
    QString title;
    QString text;  // the message or prompt; a dialog's objectName
    int style = 0; // message box style
};

// While alive, answers every box and dialog instead of showing it.
// Answers are taken in order; when none is queued a message box gets its
// default button, an input box is cancelled and a dialog is rejected.
class DialogScript {
public:
    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript &) = delete;
    DialogScript &operator=(const DialogScript &) = delete;

    void answer(int messageBoxAnswer);
    void answerInput(const QString &text);
    // The handler may inspect and drive the dialog; it returns the result code.
    void onDialog(std::function<int(QDialog &)> handler);

    const std::vector<ShownBox> &shown() const { return m_shown; }
    int count(ShownBox::Kind kind) const;
    void clear() { m_shown.clear(); }

private:
    friend int messageBox(const QString &, int, const QString &, QWidget *);
    friend QString inputBox(const QString &, const QString &, const QString &, QWidget *);
    friend int execDialog(QDialog &);

    std::vector<ShownBox> m_shown;
    std::vector<int> m_answers;
    std::vector<QString> m_inputs;
    std::vector<std::function<int(QDialog &)>> m_handlers;
    DialogScript *m_previous = nullptr;
};

} // namespace zp::ui
