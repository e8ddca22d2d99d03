#include "support/testsupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <stdexcept>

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

QByteArray TempFolder::read(const QString &name) const {
    QFile f(file(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

namespace {

// The text a button shows: "&&" is one ampersand, a lone "&" marks the
// access key and takes no room.
QString shownText(const QString &caption) {
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        out += caption.at(i);
    }
    return out;
}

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

void checkLabel(QStringList &out, const QWidget *window, const QLabel *label) {
    if (label->text().isEmpty() || label->textFormat() == Qt::RichText)
        return;
    if (label->wordWrap()) {
        const int needs = label->heightForWidth(label->width());
        if (needs > label->height())
            report(out, window, label, label->text(), needs, label->height());
        return;
    }
    const int needs = label->sizeHint().width();
    if (needs > label->width())
        report(out, window, label, label->text(), needs, label->width());
}

void checkIndicatorButton(QStringList &out, const QWidget *window, const QAbstractButton *button) {
    if (button->text().isEmpty())
        return;
    const int needs = button->sizeHint().width();
    if (needs > button->width())
        report(out, window, button, button->text(), needs, button->width());
}

void checkPushButton(QStringList &out, const QWidget *window, const QPushButton *button) {
    const QString text = shownText(button->text());
    if (text.isEmpty())
        return;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const int has = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    int needs = button->fontMetrics().horizontalAdvance(text);
    if (!button->icon().isNull())
        needs += button->iconSize().width() + 4;
    if (needs > has)
        report(out, window, button, button->text(), needs, has);
}

void checkHeader(QStringList &out, const QWidget *window, const QHeaderView *header) {
    if (header->orientation() != Qt::Horizontal || !header->model())
        return;
    for (int logical = 0; logical < header->count(); ++logical) {
        const int has = header->sectionSize(logical);
        if (header->isSectionHidden(logical) || has == 0)
            continue; // hidden and zero-width columns show nothing
        const QString text = header->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        QStyleOptionHeader option;
        option.initFrom(header);
        option.text = text;
        option.section = logical;
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == logical)
            option.sortIndicator = QStyleOptionHeader::SortDown;
        const int needs = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
        if (needs > has)
            report(out, window, header->parentWidget() ? header->parentWidget() : header, text, needs, has);
    }
}

void checkCombo(QStringList &out, const QWidget *window, const QComboBox *combo) {
    // Room for the longest entry beside the arrow.
    const int needs = combo->sizeHint().width();
    if (combo->count() > 0 && needs > combo->width())
        report(out, window, combo, combo->itemText(0) + QStringLiteral("…"), needs, combo->width());
}

// A window manager draws the title with the icon and the close button
// beside it: about 80 px of a frame's width are not the title's.
void checkTitle(QStringList &out, const QWidget *window) {
    constexpr int kTitleBarExtras = 80;
    const QString title = window->windowTitle();
    if (title.isEmpty())
        return;
    QFont font = QApplication::font();
    font.setBold(true);
    const int needs = QFontMetrics(font).horizontalAdvance(title) + kTitleBarExtras;
    if (needs > window->width())
        report(out, window, window, title, needs, window->width());
}

} // namespace

QStringList cutCaptions(const QWidget *window) {
    QStringList out;
    QList<const QWidget *> widgets{window};
    for (const QWidget *w : window->findChildren<QWidget *>())
        widgets << w;
    for (const QWidget *w : std::as_const(widgets)) {
        if (w != window && !w->isVisibleTo(window))
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(w))
            checkLabel(out, window, label);
        else if (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w))
            checkIndicatorButton(out, window, static_cast<const QAbstractButton *>(w));
        else if (const auto *button = qobject_cast<const QPushButton *>(w))
            checkPushButton(out, window, button);
        else if (const auto *header = qobject_cast<const QHeaderView *>(w))
            checkHeader(out, window, header);
        else if (const auto *combo = qobject_cast<const QComboBox *>(w))
            checkCombo(out, window, combo);
    }
    if (window->isWindow())
        checkTitle(out, window);
    return out;
}

QStringList itemsOf(const QWidget &control) {
    QStringList out;
    if (const auto *combo = control.findChild<QComboBox *>(QStringLiteral("Combo1")))
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
    return out;
}

} // namespace zp::test
