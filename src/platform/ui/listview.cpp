/*
 * ReportListView is a QTreeWidget used as a flat report list: 1-based column headers and rows,
 * per-column keys, tags, alignment and widths in twips, per-row keys, tags and check boxes, and
 * its own sorting. Column settings live as roles on the header item and row settings as roles on
 * cell 0, so they move with the items. A case-folded key-to-item index is built lazily and dropped
 * on model changes. m_indexing spares the inserts addListItem makes, because it updates the index
 * itself. m_settingCheck marks programmatic changes, so itemCheck reports only user ticks. Sorting
 * computes the whole new order first, then moves every row in one take-and-add pass.
 */
#include "platform/ui/listview.h"

#include "platform/error.h"
#include "platform/ui/twips.h"

#include <QCollator>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace zp::ui {

namespace {

// Data kept on the header item, per column.
constexpr int ColumnKeyRole = Qt::UserRole + 1;
// These values repeat the row roles below without clashing: column data sits on the header item,
// row data on top-level items.
constexpr int ColumnTagRole = Qt::UserRole + 2;
// The stored width. columnWidthTwips returns it unchanged while the section still has the pixel
// width it gave, so reading a width back loses no precision.
constexpr int ColumnTwipsRole = Qt::UserRole + 3;
constexpr int ColumnPixelsRole = Qt::UserRole + 4; // pixels the twips gave when set
constexpr int ColumnAlignRole = Qt::UserRole + 5;
// Data kept on a row, in its cell 0.
constexpr int ItemKeyRole = Qt::UserRole + 1;
constexpr int ItemTagRole = Qt::UserRole + 2;
// The highest cell written through setCellText.
constexpr int SubItemCountRole = Qt::UserRole + 3;
constexpr int CheckSeenRole = Qt::UserRole + 4; // last tick the list reported
constexpr int TickRole = Qt::UserRole + 5;      // tick kept while no box is shown

// Widths the list takes, in twips.
bool acceptableWidth(double twips) { return twips >= 0 && twips <= 2147483647.0; }

// Any other value, including an out-of-range one, maps to left.
Qt::Alignment qtAlignment(int alignment) {
    switch (alignment) {
    case ListRight: return Qt::AlignRight | Qt::AlignVCenter;
    case ListCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// The rows and their numbers (from 0) in the order they lie in memory, near
// enough: by blocks of about one row's size, list order within a block. A
// long list read so, instead of in its own order (which sorting scatters over
// memory), is read almost sequentially.
std::vector<std::pair<QTreeWidgetItem *, int>> rowsInMemoryOrder(const QTreeWidget &list) {
    const int n = list.topLevelItemCount();
    std::vector<QTreeWidgetItem *> items;
    items.resize(size_t(n));
    // low and high start at the opposite extremes, so the first address sets both.
    quintptr low = ~quintptr(0), high = 0;
    for (int row = 0; row < n; ++row) {
        items[size_t(row)] = list.topLevelItem(row);
        const auto address = quintptr(items[size_t(row)]);
        low = std::min(low, address);
        high = std::max(high, address);
    }
    int shift = 0; // blocks: (address - low) >> shift, fewer than n
    // Example: 4 rows at addresses 1000, 1600, 1100 and 1300 span 600. 600>>7 = 4 is not below 4,
    // but 600>>8 = 2 is, so shift is 8 and the blocks are 0, 2, 0, 1. With no rows the loop is
    // skipped.
    while (n > 0 && ((high - low) >> shift) >= quintptr(n))
        ++shift;
    const auto block = [low, shift](const QTreeWidgetItem *item) { return size_t((quintptr(item) - low) >> shift); };
    // Counting sort: start[b+1] first counts the rows in block b, and the prefix sum turns
    // start[b] into the first output slot of block b. The extra slot keeps block n−1 in range.
    std::vector<int> start(size_t(n) + 1, 0);
    for (const QTreeWidgetItem *item : items)
        ++start[block(item) + 1];
    for (size_t b = 1; b < start.size(); ++b)
        start[b] += start[b - 1];
    std::vector<std::pair<QTreeWidgetItem *, int>> rows;
    rows.resize(size_t(n));
    // Rows are visited in list order, so within a block they keep it. In the example, rows 0 and 2
    // (block 0) come first, then row 3, then row 1.
    for (int row = 0; row < n; ++row)
        rows[size_t(start[block(items[size_t(row)])]++)] = {items[size_t(row)], row};
    return rows;
}

// Goes through cellText, so a cell past the item's columns sorts as an empty string.
QString cellSortText(const QTreeWidgetItem *item, int cell) { return ReportListView::cellText(item, cell); }

} // namespace

// Draws the cells with their column's alignment, optional grid lines and the
// highlight on the first cell only when full-row selection is off.
class ReportListDelegate : public QStyledItemDelegate {
public:
    explicit ReportListDelegate(ReportListView *list) : QStyledItemDelegate(list), m_list(list) {}

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // The list numbers its columns from 1, hence column()+1.
        option->displayAlignment = qtAlignment(m_list->columnAlignment(index.column() + 1));
        if (!m_list->fullRowSelect() && index.column() > 0)
            option->state &= ~QStyle::State_Selected;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        // Drawn after the cell so the lines sit on its background: each cell's right and bottom
        // edges, which together make the grid.
        if (m_list->gridLines()) {
            painter->save();
            painter->setPen(option.palette.color(QPalette::Mid));
            painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
            painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
            painter->restore();
        }
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override {
        if (index.column() != 0)
            return nullptr; // only a row's own text is edited in place
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

private:
    ReportListView *m_list;
};

ReportListView::ReportListView(QWidget *parent) : QTreeWidget(parent) {
    setColumnCount(0);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new ReportListDelegate(this));
    // The last column is not stretched, so every column keeps the width set in twips.
    QTreeView::header()->setStretchLastSection(false);
    QTreeView::header()->setMinimumSectionSize(0); // any width the caller gives
    QTreeView::header()->setSectionsClickable(true);
    QTreeView::header()->setSortIndicatorShown(false);
    QTreeView::header()->setSectionsMovable(false);
    QTreeView::header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Qt sections count from 0; the signal reports 1-based columns like the rest of the class.
    connect(header(), &QHeaderView::sectionClicked, this, [this](int logical) { emit columnClick(logical + 1); });
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int) {
        if (item)
            emit itemClick(item);
    });
    connect(this, &QTreeWidget::itemChanged, this, &ReportListView::onItemChanged);
    // The key index is dropped on any insert, removal, reset or key change, so it never returns a
    // stale pointer. Inserts made while m_indexing is raised are spared, since addListItem updates
    // the index itself.
    QAbstractItemModel *rows = model();
    connect(rows, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!m_indexing)
            dropKeyIndex();
    });
    connect(rows, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { dropKeyIndex(); });
    connect(rows, &QAbstractItemModel::modelAboutToBeReset, this, [this] { dropKeyIndex(); });
    connect(rows, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                // An empty role list means any role may have changed, the key included.
                if (roles.isEmpty() || roles.contains(ItemKeyRole))
                    dropKeyIndex();
            });
    updateSelectionPalette();
}

// The tree widget clears its rows after this part of the object is gone:
// the model's signals must no longer reach it. The rows are taken out first
// and freed in memory order: a large sorted list freed row by row would jump
// all over its memory.
ReportListView::~ReportListView() {
    QObject::disconnect(model(), nullptr, this, nullptr);
    const std::vector<std::pair<QTreeWidgetItem *, int>> rows = rowsInMemoryOrder(*this);
    // Taking the children leaves the tree empty, so the base destructor finds no rows; they are
    // then deleted in the order read before.
    const QList<QTreeWidgetItem *> taken = invisibleRootItem()->takeChildren();
    for (const auto &[item, row] : rows)
        delete item;
}

// ---- headers ---------------------------------------------------------------

int ReportListView::columnHeaderCount() const { return columnCount(); }

// Valid headers run from 1 to columnCount(); anything else throws IndexOutOfBounds.
void ReportListView::checkHeader(int header) const {
    if (header < 1 || header > columnCount())
        throw Error(errors::IndexOutOfBounds);
}

// Empty keys are never checked, so any number of columns may have none. exceptHeader lets a column
// keep its own key, and 0 checks all. Keys compare ignoring case.
void ReportListView::checkUniqueColumnKey(const QString &key, int exceptHeader) const {
    if (key.isEmpty())
        return;
    for (int h = 1; h <= columnCount(); ++h)
        if (h != exceptHeader && columnKey(h).compare(key, Qt::CaseInsensitive) == 0)
            throw Error(errors::KeyNotUnique);
}

// All checks run before the column count changes, so a bad argument leaves the header untouched.
// The column is always appended, and the return value is its 1-based number.
int ReportListView::addColumnHeader(const QString &caption, double widthTwips, int alignment, const QString &key,
                                    const QString &tag) {
    if (alignment < ListLeft || alignment > ListCenter || !acceptableWidth(widthTwips))
        throw Error(errors::InvalidPropertyValue);
    checkUniqueColumnKey(key, 0);
    const int column = columnCount();
    QTreeWidgetItem *h = headerItem();
    setColumnCount(column + 1);
    h->setText(column, caption);
    h->setData(column, ColumnKeyRole, key);
    h->setData(column, ColumnTagRole, tag);
    h->setData(column, ColumnAlignRole, alignment);
    h->setData(column, ColumnTwipsRole, widthTwips);
    h->setTextAlignment(column, qtAlignment(alignment));
    // Runs after the twips are stored: it records the pixel width too and hides the column when
    // that width is 0 or less.
    applyWidth(column + 1);
    return column + 1;
}

// Each later header column takes the text, alignment and data of its right neighbour, then the
// last column is cut off. Example: removing header 2 of 4 copies 3 into 2 and 4 into 3, then sets
// 3 columns.
void ReportListView::removeColumnHeader(int header) {
    checkHeader(header);
    QTreeWidgetItem *h = headerItem();
    const int n = columnCount();
    const int roles[] = {ColumnKeyRole, ColumnTagRole, ColumnAlignRole, ColumnTwipsRole};
    for (int c = header - 1; c < n - 1; ++c) {
        h->setText(c, h->text(c + 1));
        h->setTextAlignment(c, Qt::Alignment(h->textAlignment(c + 1)));
        for (int role : roles)
            h->setData(c, role, h->data(c + 1, role));
    }
    setColumnCount(n - 1);
    // Widths are applied again from the shifted twips for every header from the removed position
    // on.
    for (int c = header; c <= n - 1; ++c)
        applyWidth(c);
}

void ReportListView::clearColumnHeaders() { setColumnCount(0); }

QString ReportListView::columnCaption(int header) const {
    checkHeader(header);
    return headerItem()->text(header - 1);
}

void ReportListView::setColumnCaption(int header, const QString &caption) {
    checkHeader(header);
    headerItem()->setText(header - 1, caption);
}

// The pixel width is kept beside the twips, so columnWidthTwips can tell whether the section has
// been resized since. A width that converts to 0 pixels hides the column, and columnWidthTwips
// then reports 0.
void ReportListView::applyWidth(int header) {
    const int column = header - 1;
    const double twips = headerItem()->data(column, ColumnTwipsRole).toDouble();
    const int pixels = twipsToPixelsX(twips, this);
    headerItem()->setData(column, ColumnPixelsRole, pixels);
    if (pixels <= 0) {
        setColumnHidden(column, true);
    } else {
        setColumnHidden(column, false);
        QTreeWidget::setColumnWidth(column, pixels);
    }
}

// While the section still has the pixels applyWidth gave, the twips as set come back exactly;
// after a resize, the current pixels are converted instead.
double ReportListView::columnWidthTwips(int header) const {
    checkHeader(header);
    const int column = header - 1;
    if (isColumnHidden(column))
        return 0;
    const int pixels = QTreeWidget::columnWidth(column);
    if (pixels == headerItem()->data(column, ColumnPixelsRole).toInt())
        return headerItem()->data(column, ColumnTwipsRole).toDouble();
    return pixelsToTwipsX(pixels, this);
}

void ReportListView::setColumnWidthTwips(int header, double twips) {
    checkHeader(header);
    if (!acceptableWidth(twips))
        throw Error(errors::InvalidPropertyValue);
    headerItem()->setData(header - 1, ColumnTwipsRole, twips);
    applyWidth(header);
}

// Does not throw: any out-of-range header, as the delegate may pass, falls back to left.
int ReportListView::columnAlignment(int header) const {
    if (header < 1 || header > columnCount())
        return ListLeft;
    return headerItem()->data(header - 1, ColumnAlignRole).toInt();
}

QString ReportListView::columnKey(int header) const {
    checkHeader(header);
    return headerItem()->data(header - 1, ColumnKeyRole).toString();
}

QString ReportListView::columnTag(int header) const {
    checkHeader(header);
    return headerItem()->data(header - 1, ColumnTagRole).toString();
}

void ReportListView::setColumnTag(int header, const QString &tag) {
    checkHeader(header);
    headerItem()->setData(header - 1, ColumnTagRole, tag);
}

// Gives 0 for an empty key or no match; the lowest header number wins.
int ReportListView::columnByKey(const QString &key) const {
    if (key.isEmpty())
        return 0;
    for (int h = 1; h <= columnCount(); ++h)
        if (columnKey(h).compare(key, Qt::CaseInsensitive) == 0)
            return h;
    return 0;
}

// Header is the logical column and position the visual place; both count from 1.
int ReportListView::columnPosition(int header) const {
    checkHeader(header);
    return QTreeView::header()->visualIndex(header - 1) + 1;
}

// Out-of-range positions are clamped into 1..columnCount() rather than rejected.
void ReportListView::setColumnPosition(int header, int position) {
    checkHeader(header);
    const int to = std::clamp(position, 1, columnCount()) - 1;
    QTreeView::header()->moveSection(QTreeView::header()->visualIndex(header - 1), to);
}

int ReportListView::columnAtPosition(int position) const {
    if (position < 1 || position > columnCount())
        return 0;
    return QTreeView::header()->logicalIndex(position - 1) + 1;
}

// ---- rows ------------------------------------------------------------------

int ReportListView::itemCount() const { return topLevelItemCount(); }

// Rows count from 1; out of range gives null instead of throwing.
QTreeWidgetItem *ReportListView::listItem(int row) const {
    if (row < 1 || row > topLevelItemCount())
        return nullptr;
    return topLevelItem(row - 1);
}

// Only a top-level item of this list has a row; a foreign or child item gives 0.
int ReportListView::rowOf(const QTreeWidgetItem *item) const {
    if (!item || item->treeWidget() != this || item->parent())
        return 0;
    return indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)) + 1;
}

// The found item may be the one being re-keyed.
void ReportListView::checkUniqueItemKey(const QString &key, const QTreeWidgetItem *except) const {
    if (key.isEmpty())
        return;
    if (QTreeWidgetItem *found = findItemByKey(key); found && found != except)
        throw Error(errors::KeyNotUnique);
}

// The key is checked before the item exists, so a duplicate throws without leaving an item behind.
// While sorted, before is ignored; before out of range appends. With check boxes on, CheckSeenRole
// starts at the initial state, so the state is not reported as a tick.
QTreeWidgetItem *ReportListView::addListItem(const QString &text, const QString &key, int before) {
    checkUniqueItemKey(key, nullptr);
    auto *item = new QTreeWidgetItem;
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (labelEdit())
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setText(0, text);
    item->setData(0, ItemKeyRole, key);
    if (m_checkboxes) {
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, CheckSeenRole, int(Qt::Unchecked));
    }
    // m_settingCheck keeps the insert from reporting a tick, and m_indexing keeps rowsInserted
    // from dropping the key index.
    ++m_settingCheck;
    ++m_indexing;
    if (m_sorted) {
        placeSorted(item);
    } else if (before >= 1 && before <= topLevelItemCount()) {
        insertTopLevelItem(before - 1, item);
    } else {
        addTopLevelItem(item);
    }
    --m_indexing;
    --m_settingCheck;
    // Only an index already built is updated; one not built yet includes this row when the next
    // lookup builds it.
    if (m_keyIndexValid && !key.isEmpty())
        m_keyIndex.insert(key.toCaseFolded(), item);
    return item;
}

// The item is not attached, so the caller owns it until insertListItem takes it. It has no key.
QTreeWidgetItem *ReportListView::createListItem(const QString &text) const {
    auto *item = new QTreeWidgetItem;
    item->setFlags(labelEdit() ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
    item->setText(0, text);
    if (m_checkboxes) {
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, CheckSeenRole, int(Qt::Unchecked));
    }
    return item;
}

// Null items and items already in a tree are ignored. m_indexing is not raised here, so the insert
// drops the key index, and the next lookup rebuilds it.
void ReportListView::insertListItem(QTreeWidgetItem *item, int before) {
    if (!item || item->treeWidget())
        return;
    ++m_settingCheck;
    if (m_sorted)
        placeSorted(item);
    else if (before >= 1 && before <= topLevelItemCount())
        insertTopLevelItem(before - 1, item);
    else
        addTopLevelItem(item);
    --m_settingCheck;
}

// takeTopLevelItem detaches the row before it is deleted; the removal drops the key index.
void ReportListView::removeListItem(int row) {
    QTreeWidgetItem *item = listItem(row);
    if (!item)
        throw Error(errors::IndexOutOfBounds);
    delete takeTopLevelItem(row - 1);
}

void ReportListView::clearListItems() { QTreeWidget::clear(); }

QTreeWidgetItem *ReportListView::findItemByKey(const QString &key) const {
    if (key.isEmpty())
        return nullptr;
    return indexedItem(key);
}

// Keys are folded with toCaseFolded on both sides, so lookups ignore case as the uniqueness checks
// do.
QTreeWidgetItem *ReportListView::indexedItem(const QString &key) const {
    if (!m_keyIndexValid) {
        m_keyIndex.clear();
        // The first row of a key wins, as a walk from the top would find it.
        for (int i = topLevelItemCount() - 1; i >= 0; --i) {
            QTreeWidgetItem *item = topLevelItem(i);
            const QString itemKey = item->data(0, ItemKeyRole).toString();
            if (!itemKey.isEmpty())
                m_keyIndex.insert(itemKey.toCaseFolded(), item);
        }
        m_keyIndexValid = true;
    }
    return m_keyIndex.value(key.toCaseFolded(), nullptr);
}

QString ReportListView::itemKey(const QTreeWidgetItem *item) const {
    return item ? item->data(0, ItemKeyRole).toString() : QString();
}

// Storing the key raises dataChanged, whose handler drops the index, so the new key is found at
// the next lookup.
void ReportListView::setItemKey(QTreeWidgetItem *item, const QString &key) {
    if (!item)
        return;
    checkUniqueItemKey(key, item);
    item->setData(0, ItemKeyRole, key);
}

QVariant ReportListView::itemTag(const QTreeWidgetItem *item) { return item ? item->data(0, ItemTagRole) : QVariant(); }

void ReportListView::setItemTag(QTreeWidgetItem *item, const QVariant &tag) {
    if (item)
        item->setData(0, ItemTagRole, tag);
}

// An out-of-range cell gives an empty string.
QString ReportListView::cellText(const QTreeWidgetItem *item, int cell) {
    if (!item || cell < 0 || cell >= item->columnCount())
        return QString();
    return item->text(cell);
}

// Rows are read in memory order but each text is stored at its row index, so the list comes out in
// row order.
QStringList ReportListView::cellTexts(int cell) const {
    QStringList texts(topLevelItemCount());
    for (const auto &[item, row] : rowsInMemoryOrder(*this))
        texts[row] = cellText(item, cell);
    return texts;
}

// Writing cell 3 on a row whose count is 1 raises the count to 3; a lower cell leaves it.
void ReportListView::setCellText(QTreeWidgetItem *item, int cell, const QString &text) {
    if (!item || cell < 0)
        return;
    item->setText(cell, text);
    if (cell > subItemCount(item))
        item->setData(0, SubItemCountRole, cell);
}

// Looks from the last column down for display data above the stored count, so text set straight on
// the item counts too. Example: stored 1, five columns, text in cell 4 gives 4.
int ReportListView::subItemCount(const QTreeWidgetItem *item) {
    if (!item)
        return 0;
    int count = item->data(0, SubItemCountRole).toInt();
    for (int cell = item->columnCount() - 1; cell > count; --cell)
        if (item->data(cell, Qt::DisplayRole).isValid())
            return cell; // written straight through QTreeWidgetItem
    return count;
}

// Clears text, colour and boldness from cell 1 on; cell 0 keeps its text, key, tag and check
// state.
void ReportListView::clearSubItems(QTreeWidgetItem *item) {
    if (!item)
        return;
    for (int cell = 1; cell < item->columnCount(); ++cell) {
        item->setData(cell, Qt::DisplayRole, QVariant());
        item->setData(cell, Qt::ForegroundRole, QVariant());
        item->setData(cell, Qt::FontRole, QVariant());
    }
    item->setData(0, SubItemCountRole, 0);
}

QColor ReportListView::cellForeColor(const QTreeWidgetItem *item, int cell) {
    if (!item || cell < 0 || cell >= item->columnCount())
        return QColor();
    const QVariant v = item->data(cell, Qt::ForegroundRole);
    return v.isValid() ? v.value<QBrush>().color() : QColor();
}

void ReportListView::setCellForeColor(QTreeWidgetItem *item, int cell, const QColor &colour) {
    if (!item || cell < 0)
        return;
    // An invalid colour removes the role, so the cell falls back to the palette's colour.
    item->setData(cell, Qt::ForegroundRole, colour.isValid() ? QVariant(QBrush(colour)) : QVariant());
}

bool ReportListView::cellBold(const QTreeWidgetItem *item, int cell) {
    if (!item || cell < 0 || cell >= item->columnCount())
        return false;
    const QVariant v = item->data(cell, Qt::FontRole);
    return v.isValid() && v.value<QFont>().bold();
}

// Starts from the cell's own font when it has one, so only boldness changes.
void ReportListView::setCellBold(QTreeWidgetItem *item, int cell, bool bold) {
    if (!item || cell < 0)
        return;
    QFont f;
    const QVariant v = item->data(cell, Qt::FontRole);
    if (v.isValid())
        f = v.value<QFont>();
    f.setBold(bold);
    item->setData(cell, Qt::FontRole, f);
}

// ---- check boxes -----------------------------------------------------------

void ReportListView::setCheckboxes(bool on) {
    // Turning boxes off keeps each tick in TickRole and removes the check-state role, so no box is
    // drawn. Turning them on restores from TickRole where no state is present. CheckSeenRole
    // records the state, so the switch reports no tick.
    m_checkboxes = on;
    ++m_settingCheck;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = topLevelItem(i);
        if (on) {
            if (!item->data(0, Qt::CheckStateRole).isValid())
                item->setCheckState(0, item->data(0, TickRole).toBool() ? Qt::Checked : Qt::Unchecked);
            item->setData(0, CheckSeenRole, int(item->checkState(0)));
        } else {
            if (item->data(0, Qt::CheckStateRole).isValid())
                item->setData(0, TickRole, item->checkState(0) == Qt::Checked);
            item->setData(0, Qt::CheckStateRole, QVariant());
        }
    }
    --m_settingCheck;
}

// With boxes off, the tick kept in TickRole answers.
bool ReportListView::isChecked(const QTreeWidgetItem *item) {
    if (!item)
        return false;
    if (!item->data(0, Qt::CheckStateRole).isValid())
        return item->data(0, TickRole).toBool();
    return item->checkState(0) == Qt::Checked;
}

// With boxes off only TickRole changes, shown when boxes return. With boxes on, CheckSeenRole
// follows the new state, so onItemChanged stays silent.
void ReportListView::setChecked(QTreeWidgetItem *item, bool checked) {
    if (!item)
        return;
    if (!m_checkboxes) {
        item->setData(0, TickRole, checked);
        return;
    }
    ++m_settingCheck;
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    item->setData(0, CheckSeenRole, int(item->checkState(0)));
    --m_settingCheck;
}

// Fires itemCheck only for a check state that differs from the last one reported, outside
// programmatic changes. Text edits in cell 0 also raise itemChanged; comparing with CheckSeenRole
// filters them out.
void ReportListView::onItemChanged(QTreeWidgetItem *item, int column) {
    if (column != 0 || m_settingCheck > 0 || !item)
        return;
    const QVariant state = item->data(0, Qt::CheckStateRole);
    if (!state.isValid())
        return;
    if (item->data(0, CheckSeenRole) == QVariant(state.toInt()))
        return;
    // Raised while recording, so that setData's own itemChanged is ignored.
    ++m_settingCheck;
    item->setData(0, CheckSeenRole, state.toInt());
    --m_settingCheck;
    emit itemCheck(item);
}

// ---- selection -------------------------------------------------------------

bool ReportListView::multiSelect() const { return selectionMode() == QAbstractItemView::ExtendedSelection; }

void ReportListView::setMultiSelect(bool on) {
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

// Prefers the current item when it is selected, else the first of selectedItems().
QTreeWidgetItem *ReportListView::selectedItem() const {
    QTreeWidgetItem *current = currentItem();
    if (current && current->isSelected())
        return current;
    const QList<QTreeWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.constFirst();
}

// Null clears the selection; an item of another list is ignored. In single mode the old selection
// is cleared first; in multi mode the item is added to it.
void ReportListView::setSelectedItem(QTreeWidgetItem *item) {
    if (!item) {
        clearSelection();
        return;
    }
    if (rowOf(item) == 0)
        return;
    if (!multiSelect())
        clearSelection();
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false); // selecting does not scroll; ensureVisible does
    // NoUpdate moves the current item without touching the selection, which setSelected then sets
    // alone.
    setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    setAutoScroll(scrolls);
    item->setSelected(true);
}

int ReportListView::selectedCount() const { return int(selectedItems().size()); }

void ReportListView::ensureVisible(QTreeWidgetItem *item) {
    if (item && rowOf(item) > 0)
        scrollToItem(item, QAbstractItemView::EnsureVisible);
}

// ---- sorting ---------------------------------------------------------------

namespace {

// The user's dictionary order: the default locale's collation, ignoring
// case, digits compared one by one as characters. The C locale has none:
// there texts keep the order of their units, ignoring case.
const QCollator *userCollator() {
    // Cached across calls and built again when the default locale changes.
    static std::optional<QCollator> collator;
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return nullptr;
    if (!collator || collator->locale() != locale) {
        collator.emplace(locale);
        collator->setCaseSensitivity(Qt::CaseInsensitive);
        collator->setNumericMode(false);
        collator->setIgnorePunctuation(false);
    }
    return &*collator;
}

// As the sort orders: by collation keys when there is a collator (compared
// through keys when a text is empty too, where QCollator::compare takes a
// short cut the keys do not), else by units ignoring case.
int compareTexts(const QString &a, const QString &b, const QCollator *collator) {
    if (!collator)
        return a.compare(b, Qt::CaseInsensitive);
    if (a.isEmpty() || b.isEmpty())
        return collator->sortKey(a).compare(collator->sortKey(b));
    return collator->compare(a, b);
}

// A row's sort text, folded once as QString::compare(Qt::CaseInsensitive)
// folds each unit, and stored big-endian so that memcmp orders two texts as
// that comparison does. The first HeadUnits units sit in the entry, so the
// sort reads neither the items nor their strings; a longer text keeps the
// rest in a buffer shared by the rows.
constexpr quint32 HeadUnits = 24;

// 48 bytes of head hold texts of up to 24 units, which compare without touching the shared buffer.
struct SortEntry {
    quint16 head[HeadUnits];
    quint32 length;
    quint32 tail; // where unit HeadUnits is in the shared buffer
    quint32 row;
};

// Keeps one UTF-16 unit and swaps its two bytes, the form the memcmp comparison expects.
quint16 bigEndianUnit(char32_t unit) {
    const auto u = quint16(unit);
    return quint16((u >> 8) | (u << 8));
}

// ASCII takes a short path, A–Z to a–z. A low surrogate after a high one is folded with its pair
// and only the folded low unit is stored. The first 24 units go to head; later ones are appended
// to tails.
void foldUnits(QStringView text, quint16 *head, std::vector<quint16> &tails) {
    char16_t last = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        char32_t folded;
        if (ch < 0x80)
            folded = ch >= u'A' && ch <= u'Z' ? ch + 32 : ch;
        else if (QChar::isLowSurrogate(ch) && QChar::isHighSurrogate(last)) // as Qt: the pair's low unit, folded
            folded = QChar::lowSurrogate(QChar::toCaseFolded(QChar::surrogateToUcs4(last, ch)));
        else
            folded = QChar::toCaseFolded(char32_t(ch));
        last = ch;
        if (quint32(i) < HeadUnits)
            head[i] = bigEndianUnit(folded);
        else
            tails.push_back(bigEndianUnit(folded));
    }
}

// Compares the shared prefix, head first, then tail units when both texts pass 24 units; on a tie
// the shorter text comes first. Example: "abc" and "abcd" match on 3 units, so "abc" sorts first.
int compareEntries(const SortEntry &a, const SortEntry &b, const quint16 *tails) {
    const quint32 common = std::min(a.length, b.length);
    if (const int c = std::memcmp(a.head, b.head, std::min(common, HeadUnits) * 2))
        return c;
    if (common > HeadUnits)
        if (const int c = std::memcmp(tails + a.tail, tails + b.tail, (common - HeadUnits) * 2))
            return c;
    return a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
}

using Rows = std::vector<std::pair<QTreeWidgetItem *, int>>;

// The rows' numbers in the new order, by their texts' folded units.
std::vector<quint32> unitOrder(const Rows &rows, int cell, int order) {
    // Entries are placed by row number, so entries[r] is row r though rows arrive in memory order.
    // Tail offsets follow the order of arrival.
    std::vector<SortEntry> entries(rows.size());
    std::vector<quint16> tails;
    for (const auto &[item, row] : rows) {
        const QString text = cellSortText(item, cell);
        SortEntry &entry = entries[size_t(row)];
        entry.length = quint32(text.size());
        entry.tail = quint32(tails.size());
        entry.row = quint32(row);
        foldUnits(text, entry.head, tails);
    }
    const quint16 *tailUnits = tails.data();
    // The descending test is c > 0, not !(c < 0), so equal texts keep their list order in both
    // directions under stable_sort.
    std::stable_sort(entries.begin(), entries.end(), [order, tailUnits](const SortEntry &a, const SortEntry &b) {
        const int c = compareEntries(a, b, tailUnits);
        return order == 0 ? c < 0 : c > 0;
    });
    std::vector<quint32> sorted(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        sorted[i] = entries[i].row;
    return sorted;
}

// The rows' numbers in the new order, by one collation key per row.
std::vector<quint32> collatedOrder(const Rows &rows, int cell, int order, const QCollator &collator) {
    // One key per row, built once, so pairs are not collated anew at each comparison.
    // std::optional lets the vector be sized before any key exists.
    std::vector<std::optional<QCollatorSortKey>> keys(rows.size());
    for (const auto &[item, row] : rows)
        keys[size_t(row)].emplace(collator.sortKey(cellSortText(item, cell)));
    std::vector<quint32> sorted(rows.size());
    for (size_t i = 0; i < sorted.size(); ++i)
        sorted[i] = quint32(i);
    std::stable_sort(sorted.begin(), sorted.end(), [order, &keys](quint32 a, quint32 b) {
        const int c = keys[a]->compare(*keys[b]);
        return order == 0 ? c < 0 : c > 0;
    });
    return sorted;
}

} // namespace

// Turning sorting on sorts at once; turning it off leaves the rows where they are.
void ReportListView::setSorted(bool on) {
    m_sorted = on;
    if (on)
        sortNow();
}

void ReportListView::setSortKey(int cell) {
    // Negative cells become 0, the row's own text.
    m_sortKey = std::max(0, cell);
    if (m_sorted)
        sortNow();
}

void ReportListView::setSortOrder(int order) {
    // Any nonzero order means descending.
    m_sortOrder = order == 0 ? 0 : 1;
    if (m_sorted)
        sortNow();
}

void ReportListView::sortNow() {
    const int n = topLevelItemCount();
    // Fewer than two rows cannot change order.
    if (n < 2)
        return;
    const Rows rows = rowsInMemoryOrder(*this);
    const QCollator *collator = sortCollator();
    const std::vector<quint32> sorted =
        collator ? collatedOrder(rows, m_sortKey, m_sortOrder, *collator) : unitOrder(rows, m_sortKey, m_sortOrder);
    int inPlace = 0;
    // Counts the leading rows already in place. When all are, nothing moves, so no model signals
    // fire and the selection is untouched.
    while (inPlace < n && sorted[size_t(inPlace)] == quint32(inPlace))
        ++inPlace;
    if (inPlace == n)
        return; // already in order: the rows stay where they are

    // Qt's passes below (every row taken out, then added back in the new
    // order) read each row's own fields, in list order; read first in memory
    // order, those fields are at hand when Qt reads them.
    int touched = 0;
    for (const auto &[item, row] : rows)
        touched += int(item->childIndicatorPolicy()) + item->childCount() + int(item->flags());
    volatile int keep = touched; // the reads are the point
    Q_UNUSED(keep);

    // The current item and the selection are saved because taking the rows out clears them; both
    // are set again on the same items afterwards.
    QTreeWidgetItem *current = currentItem();
    const QList<QTreeWidgetItem *> selected = selectedItems();
    QList<QTreeWidgetItem *> items = invisibleRootItem()->takeChildren();
    QList<QTreeWidgetItem *> ordered(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        ordered[i] = items[sorted[size_t(i)]];
    // Any itemChanged during the re-add is not reported as a tick.
    ++m_settingCheck;
    addTopLevelItems(ordered);
    --m_settingCheck;
    if (current)
        setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem *item : selected)
        item->setSelected(true);
}

// The collator is used only when the sort cell is an existing, visible column; otherwise rows
// order by folded units.
const QCollator *ReportListView::sortCollator() const {
    const int cell = m_sortKey;
    const bool shown = cell < columnCount() && !isColumnHidden(cell);
    return shown ? userCollator() : nullptr;
}

// Binary search for the first row the new text sorts strictly before, in the current direction, so
// equal texts go after those already there. Example: rows a, b, b, c ascending, inserting b: mid 2
// (b) gives lo 3, mid 3 (c) gives hi 3, so it lands at 3.
void ReportListView::placeSorted(QTreeWidgetItem *item) {
    const QCollator *collator = sortCollator();
    const QString text = cellSortText(item, m_sortKey);
    int lo = 0, hi = topLevelItemCount();
    while (lo < hi) { // after every row it does not sort before
        const int mid = (lo + hi) / 2;
        const int c = compareTexts(text, cellSortText(topLevelItem(mid), m_sortKey), collator);
        if (m_sortOrder == 0 ? c < 0 : c > 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    insertTopLevelItem(lo, item);
}

// ---- look ------------------------------------------------------------------

void ReportListView::setGridLines(bool on) {
    m_gridLines = on;
    // The delegate reads the flag while painting; the update redraws the rows with or without
    // lines.
    viewport()->update();
}

// Label editing is on exactly when some edit trigger is set.
bool ReportListView::labelEdit() const { return editTriggers() != QAbstractItemView::NoEditTriggers; }

// Each row's editable flag is switched as well. Rows added later take the flag from labelEdit.
void ReportListView::setLabelEdit(bool automatic) {
    setEditTriggers(automatic ? (QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked)
                              : QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = topLevelItem(i);
        item->setFlags(automatic ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
    }
}

void ReportListView::setHideSelection(bool hide) {
    m_hideSelection = hide;
    updateSelectionPalette();
}

void ReportListView::setFullRowSelect(bool on) {
    m_fullRowSelect = on;
    viewport()->update();
}

bool ReportListView::columnsMovable() const { return QTreeView::header()->sectionsMovable(); }

void ReportListView::setColumnsMovable(bool on) { QTreeView::header()->setSectionsMovable(on); }

// Hiding paints the inactive highlight in the inactive base colour, so an unfocused list shows no
// selection. Otherwise the inactive highlight copies the active one, so the selection looks the
// same with or without focus.
void ReportListView::updateSelectionPalette() {
    QPalette p = palette();
    if (m_hideSelection) {
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Inactive, QPalette::Base));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Inactive, QPalette::Text));
    } else {
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    }
    setPalette(p);
}

// When a key moves the current item, as the arrow keys do, itemClick is emitted, so keyboard moves
// report like clicks. keyPress follows for every key, after the base handling.
void ReportListView::keyPressEvent(QKeyEvent *event) {
    QTreeWidgetItem *before = currentItem();
    QTreeWidget::keyPressEvent(event);
    QTreeWidgetItem *after = currentItem();
    if (after && after != before)
        emit itemClick(after);
    emit keyPress(event);
}

void ReportListView::keyReleaseEvent(QKeyEvent *event) {
    QTreeWidget::keyReleaseEvent(event);
    emit keyRelease(event);
}

void ReportListView::focusInEvent(QFocusEvent *event) {
    QTreeWidget::focusInEvent(event);
    emit focusIn();
}

} // namespace zp::ui
