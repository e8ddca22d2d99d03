/*
 * Test helpers: a temporary folder that throws when it cannot be made or written, a scope that
 * switches the effective user and groups and then restores root, a collector of Qt warnings behind
 * one process-wide message handler, and a scan of a window's visible widgets for captions their
 * controls cut. LoggedWarnings objects nest through g_logged and m_outer under one mutex, so the
 * handler writes into the newest one. cutCaptions sends each widget, by type, to checkControl or
 * checkHeader, and both report lines in one shared format.
 */
#include "support/testsupport.h"

#include "platform/ui/captionfit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMutex>
#include <algorithm>
#include <grp.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace zp::test {

TempFolder::TempFolder() {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

void TempFolder::write(const QString &name, const QByteArray &bytes) const {
    QFile f(file(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
}

AsUser::AsUser(uid_t uid, const std::vector<gid_t> &groups) {
    // getgroups with 0 returns only the count. The second call fills the vector, which is then
    // resized to what was actually written; a negative result clamps to zero.
    m_saved.resize(std::size_t(std::max(::getgroups(0, nullptr), 0)));
    m_saved.resize(std::size_t(std::max(::getgroups(int(m_saved.size()), m_saved.data()), 0)));
    // The supplementary groups and the group id change while the process is still root, because
    // setgroups and setegid need that privilege. The && chain stops at the first call that fails.
    m_playing = ::setgroups(groups.size(), groups.data()) == 0 && ::setegid(groups.front()) == 0 && ::seteuid(uid) == 0;
}

AsUser::~AsUser() {
    // Restoring reverses the order: seteuid(0) first regains the privilege that setegid and
    // setgroups need.
    if (::seteuid(0) != 0 || ::setegid(0) != 0 || ::setgroups(m_saved.size(), m_saved.data()) != 0)
        std::abort(); // the rest of the tests would run as another user
}

namespace {
QMutex g_loggedMutex;
LoggedWarnings *g_logged = nullptr;
} // namespace

LoggedWarnings::LoggedWarnings(QList<QByteArray> categories) : m_categories(std::move(categories)) {
    const QMutexLocker lock(&g_loggedMutex);
    // std::exchange makes this object the collector and keeps the one it replaces, so the
    // destructor can hand collecting back to it.
    m_outer = std::exchange(g_logged, this);
    m_previous = qInstallMessageHandler(&LoggedWarnings::handle);
}

LoggedWarnings::~LoggedWarnings() {
    const QMutexLocker lock(&g_loggedMutex);
    qInstallMessageHandler(m_previous);
    g_logged = m_outer;
}

void LoggedWarnings::handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    const QMutexLocker lock(&g_loggedMutex);
    LoggedWarnings *current = g_logged;
    // Messages of any other type, or without a category, are dropped here and are not passed on to
    // the previous handler.
    if (!current || type != QtWarningMsg || !context.category)
        return;
    // An empty category list accepts every category.
    if (!current->m_categories.isEmpty() && !current->m_categories.contains(QByteArray(context.category)))
        return;
    current->lines.append(message);
}

int LoggedWarnings::mentioning(const QString &text) const {
    // Counts lines that contain text as a substring: for lines {"a b", "b"} and text "b", the
    // result is 2.
    return int(std::count_if(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(text); }));
}

QByteArray TempFolder::read(const QString &name) const {
    QFile f(file(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

namespace {

QString nameOf(const QWidget *w) {
    const QString name = w->objectName();
    return name.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : name;
}

void report(QStringList &out, const QWidget *window, const QWidget *control, const QString &caption, int needs,
            int has) {
    out << QStringLiteral("%1 > %2: \"%3\" needs %4 px, has %5 px")
               .arg(nameOf(window), nameOf(control), caption)
               .arg(needs)
               .arg(has);
}

// The width a control needs against the width it has; a word-wrapped label
// against its height, as its lines need.
void checkControl(QStringList &out, const QWidget *window, const QWidget *control, const QString &caption) {
    // Only plain word-wrapped labels are checked by height. Rich-text labels fall through to the
    // width check below.
    if (const auto *label = qobject_cast<const QLabel *>(control);
        label && label->wordWrap() && !label->text().isEmpty() && label->textFormat() != Qt::RichText) {
        const int needs = label->heightForWidth(label->width());
        if (needs > label->height())
            report(out, window, label, caption, needs, label->height());
        return;
    }
    const int needs = ui::captionWidthNeeded(control);
    if (needs > control->width())
        report(out, window, control, caption, needs, control->width());
}

void checkHeader(QStringList &out, const QWidget *window, const QHeaderView *header) {
    // Only horizontal headers that have a model are measured, section by section in logical order.
    if (header->orientation() != Qt::Horizontal || !header->model())
        return;
    for (int logical = 0; logical < header->count(); ++logical) {
        const int needs = ui::headerSectionWidthNeeded(header, logical);
        const int has = header->sectionSize(logical);
        if (needs > has)
            report(out, window, header->parentWidget() ? header->parentWidget() : header,
                   header->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString(), needs, has);
    }
}

} // namespace

QStringList cutCaptions(const QWidget *window) {
    QStringList out;
    QList<const QWidget *> widgets{window};
    for (const QWidget *w : window->findChildren<QWidget *>())
        widgets << w;
    for (const QWidget *w : std::as_const(widgets)) {
        // isVisibleTo is relative to the window, so widgets hidden inside it are skipped even
        // before the window is shown.
        if (w != window && !w->isVisibleTo(window))
            continue;
        // QLabel is tried before QAbstractButton. A combo box is measured by its first item
        // followed by "…".
        if (const auto *label = qobject_cast<const QLabel *>(w))
            checkControl(out, window, w, label->text());
        else if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            checkControl(out, window, w, button->text());
        else if (const auto *combo = qobject_cast<const QComboBox *>(w); combo && combo->count() > 0)
            checkControl(out, window, w, combo->itemText(0) + QStringLiteral("…"));
        else if (const auto *header = qobject_cast<const QHeaderView *>(w))
            checkHeader(out, window, header);
    }
    // Only top-level windows have their title checked against their width.
    if (window->isWindow() && ui::titleWidthNeeded(window) > window->width())
        report(out, window, window, window->windowTitle(), ui::titleWidthNeeded(window), window->width());
    return out;
}

QStringList itemsOf(const QWidget &control) {
    QStringList out;
    // findChild searches the children recursively and takes only the first match; with none, the
    // list is empty.
    if (const auto *combo = control.findChild<QComboBox *>(QStringLiteral("Combo1")))
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
    return out;
}

} // namespace zp::test
