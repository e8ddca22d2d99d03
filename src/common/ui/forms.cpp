/*
 * Widget helpers. Sel focuses a box and selects its text, with event processing between the steps.
 * CenterForm positions a form, BrowseForFolder shows a folder dialog with Portuguese labels, and
 * EnableFrame enables or disables controls by their frame's name. Loaded windows are found by
 * upper-case object name. markUnloaded hides a window from that search by setting the "zpUnloaded"
 * property, and a one-shot ReloadOnShow filter clears the mark at the window's next Show event.
 * selectAllOnFocus installs a filter that defers Sel until the focus event has been handled.
 */
#include "common/ui/forms.h"

#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/translations.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>

namespace zp {

namespace {

// Combo boxes count only when editable, that is, when they have a line edit. Other widgets are
// left unchanged.
void selectWholeText(QWidget *w) {
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->selectAll();
    else if (auto *spin = qobject_cast<QAbstractSpinBox *>(w))
        spin->selectAll();
    else if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
    else if (auto *text = qobject_cast<QTextEdit *>(w))
        text->selectAll();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        plain->selectAll();
}

// A widget's outer rectangle: on the desktop for a window, else in its
// parent's coordinates; mapped into `space` (nullptr = the desktop).
QRect outerRect(const QWidget *w, const QWidget *space) {
    // frameGeometry of a child is in its parent's coordinates, so its corner is mapped to global
    // coordinates through the parent.
    QRect r = w->frameGeometry();
    if (!w->isWindow() && w->parentWidget())
        r.moveTopLeft(w->parentWidget()->mapToGlobal(r.topLeft()));
    if (space)
        r.moveTopLeft(space->mapFromGlobal(r.topLeft()));
    return r;
}

// Set on a window that should count as unloaded while it still exists.
constexpr char UnloadedProperty[] = "zpUnloaded";

// Counts top-level windows, MDI sub-windows and the direct contents of an MDI sub-window.
bool isLoadedForm(const QWidget *w) {
    return (w->isWindow() || qobject_cast<const QMdiSubWindow *>(w) ||
            qobject_cast<const QMdiSubWindow *>(w->parentWidget())) &&
           !w->property(UnloadedProperty).toBool();
}

// Forgets a window's unloaded mark when it is shown again.
class ReloadOnShow : public QObject {
public:
    using QObject::QObject;

protected:
    // Returns false, so the Show event is still delivered. The filter removes itself and is
    // deleted after the first Show.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show) {
            watched->setProperty(UnloadedProperty, QVariant());
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

class SelectAllOnFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::FocusIn) {
            QPointer<QWidget> box = qobject_cast<QWidget *>(watched);
            // After the click or key that brought the focus has been handled.
            QTimer::singleShot(0, box, [box] {
                if (box && box->hasFocus())
                    Tessun::Sel(box);
            });
        }
        return false;
    }
};

} // namespace

namespace Tessun {

// Three steps: let events run, set the focus, then select. Each later step runs only if the box
// still exists.
void Sel(QWidget *hWnd) {
    // The box is re-found after each pass: an event may have closed its window.
    QPointer<QWidget> box = hWnd;
    ui::letEventsRun();
    if (!box)
        return;
    box->setFocus(Qt::OtherFocusReason);
    ui::letEventsRun();
    if (!box)
        return;
    selectWholeText(box);
    ui::letEventsRun();
}

// Always false.
bool ISDesign() { return false; }

// For a window, space is null and everything is in desktop coordinates. For a child, it is the
// parent's coordinates, and without ParentForm the child is centred in the parent's area rather
// than on the screen. For example, an 800-pixel form on a 1920-pixel screen gets left 560. When
// the form is wider or taller than ParentForm, that axis aligns with ParentForm's left or top edge
// instead.
void CenterForm(QWidget *FormX, QWidget *ParentForm) {
    if (!FormX)
        throw Error(errors::ObjectNotSet);
    const QWidget *space = FormX->isWindow() ? nullptr : FormX->parentWidget();
    const QRect form = outerRect(FormX, space);
    QPoint topLeft;
    if (!ParentForm) {
        QScreen *screen = FormX->screen() ? FormX->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            throw Error(errors::ObjectNotSet);
        QRect s = screen->geometry();
        if (space)
            s = QRect(QPoint(0, 0), space->size());
        topLeft = QPoint(s.left() + qRound(s.width() / 2.0 - form.width() / 2.0),
                         s.top() + qRound(s.height() / 2.0 - form.height() / 2.0));
    } else {
        const QRect parent = outerRect(ParentForm, space);
        const int top = parent.height() >= form.height()
                            ? parent.top() + qRound(parent.height() / 2.0 - form.height() / 2.0)
                            : parent.top();
        const int left = parent.width() >= form.width()
                             ? parent.left() + qRound(parent.width() / 2.0 - form.width() / 2.0)
                             : parent.left();
        topLeft = QPoint(left, top);
    }
    FormX->move(topLeft);
}

// Returns "" on cancel, on an empty choice or on a path that is not an existing folder. It also
// returns "" when an Error or standard exception is thrown; these are logged as warnings, not
// passed on.
QString BrowseForFolder(QWidget *lngHwnd, const QString &strPrompt, const QString &startFolder) {
    try {
        QFileDialog dialog(lngHwnd, strPrompt);
        dialog.setObjectName(QStringLiteral("BrowseForFolder"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        const QString start = startFolder.trimmed();
        // Starts in startFolder only when it names an existing folder, otherwise in the home
        // folder.
        dialog.setDirectory(!start.isEmpty() && QFileInfo(start).isDir() ? start : QDir::homePath());
        // Its own texts in Portuguese, whatever the system's language.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        ui::useProgramDates(dialog);
        dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Procurar em:"));
        dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Pasta:"));
        dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Escolher"));
        dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
        if (ui::execDialog(dialog) != QDialog::Accepted)
            return QString();
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty() || chosen.constFirst().isEmpty())
            return QString();
        const QString path = QDir::cleanPath(QFileInfo(chosen.constFirst()).absoluteFilePath());
        if (!QFileInfo(path).isDir())
            return QString();
        return QDir::toNativeSeparators(path);
    } catch (const Error &e) {
        log::warning(zpCommon, QStringLiteral("BrowseForFolder: %1").arg(e.description()));
    } catch (const std::exception &e) {
        log::warning(zpCommon, QStringLiteral("BrowseForFolder: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    return QString();
}

// findChildren searches all descendants, not only direct children. Controls whose "Tag" property
// is "0" are never changed.
void EnableFrame(QWidget *frmForm, QWidget *fraFrame, bool blnValue) {
    if (!frmForm || !fraFrame)
        return;
    const QString frameName = fraFrame->objectName();
    const QList<QWidget *> controls = frmForm->findChildren<QWidget *>();
    for (QWidget *control : controls) {
        if (!frmForm->isAncestorOf(control))
            continue; // another window
        QWidget *container = control->parentWidget();
        if (!container)
            continue;
        if (control->property("Tag").toString() == QLatin1String("0"))
            continue;
        // By name, as frames of one array share it; an unnamed frame counts only itself.
        const bool inFrame = frameName.isEmpty() ? container == fraFrame : container->objectName() == frameName;
        if (inFrame)
            control->setEnabled(blnValue);
    }
}

} // namespace Tessun

namespace Gerex {

// The name is upper-cased, then trimmed of spaces, and written back in that form before the
// search.
bool IsLoaded(QString &strNomeForm) {
    QString name = strNomeForm.toUpper();
    qsizetype start = 0, end = name.size();
    while (start < end && name.at(start) == QLatin1Char(' '))
        ++start;
    while (end > start && name.at(end - 1) == QLatin1Char(' '))
        --end;
    name = name.mid(start, end - start);
    strNomeForm = name;
    return ui::findLoadedWindow(name) != nullptr;
}

} // namespace Gerex

namespace ui {

// Returns the first match in QApplication::allWidgets order. Unnamed widgets and windows marked
// unloaded never match.
QWidget *findLoadedWindow(const QString &upperName) {
    const QList<QWidget *> widgets = QApplication::allWidgets();
    for (QWidget *w : widgets)
        if (isLoadedForm(w) && !w->objectName().isEmpty() && w->objectName().toUpper() == upperName)
            return w;
    return nullptr;
}

// A window already marked gets no second filter.
void markUnloaded(QWidget *window) {
    if (!window || window->property(UnloadedProperty).toBool())
        return;
    window->setProperty(UnloadedProperty, true);
    window->installEventFilter(new ReloadOnShow(window));
}

// The filter is owned by the text box, so it is deleted with it.
void selectAllOnFocus(QWidget *textBox) {
    if (textBox)
        textBox->installEventFilter(new SelectAllOnFocus(textBox));
}

} // namespace ui

} // namespace zp
