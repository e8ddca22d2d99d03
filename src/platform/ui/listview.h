#pragma once
// Report list: rows of text under a row of column headers, on QTreeWidget.
//
// Numbering, as the report lists of the program count:
// - headers are numbered from 1 in the order they were added; the user (or
//   setColumnPosition) may show them in another order on screen;
// - rows are numbered from 1 from the top;
// - cells of a row: cell 0 is the row's own text, cell k its sub-item k;
//   header h shows cell h - 1. A row may hold sub-items beyond the last
//   header (hidden sort keys): they are kept with the row and shown by none.
// Widths are in twips; a zero width hides the column. Keys of headers and of
// rows are unique in their list, compared ignoring case; an empty key is no
// key. Colours are per cell, as is bold.

#include "platform/error.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QTreeWidget>
#include <QVariant>

class QCollator;

namespace zp::ui {

// Alignment codes of a column.
constexpr int ListLeft = 0, ListRight = 1, ListCenter = 2;

// Error numbers thrown (zp::Error) by the list: a value out of range (an
// alignment outside 0..2, a width below 0 or too large), a header or row
// number that names none, a key already used in the list.
namespace listerrors {
constexpr errors::Number InvalidPropertyValue = errors::InvalidPropertyValue;
constexpr errors::Number IndexOutOfBounds = errors::IndexOutOfBounds;
constexpr errors::Number KeyNotUnique = errors::KeyNotUnique;
} // namespace listerrors

class ReportListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ReportListView(QWidget *parent = nullptr);
    ~ReportListView() override;

    // ---- headers -------------------------------------------------------
    int columnHeaderCount() const;
    // Adds a header at the right end and returns its number. Throws zp::Error:
    // 380 for an alignment outside 0..2 or a negative width, 35602 for a key
    // already used; nothing is added then.
    int addColumnHeader(const QString &caption, double widthTwips = 1440, int alignment = ListLeft,
                        const QString &key = QString(), const QString &tag = QString());
    // Removes header h (later headers move down one number); rows keep their cells.
    void removeColumnHeader(int header);
    // Removes every header; rows keep their cells.
    void clearColumnHeaders();

    QString columnCaption(int header) const;
    void setColumnCaption(int header, const QString &caption);
    // The width in twips: as last set, while the user has not resized it.
    double columnWidthTwips(int header) const;
    void setColumnWidthTwips(int header, double twips);
    int columnAlignment(int header) const;
    QString columnKey(int header) const;
    QString columnTag(int header) const;
    void setColumnTag(int header, const QString &tag);
    // The number of the header with that key (ignoring case), 0 when none.
    int columnByKey(const QString &key) const;
    // Place on screen, counted from 1 from the left.
    int columnPosition(int header) const;
    void setColumnPosition(int header, int position);
    // The header shown at that place on screen, 0 when none.
    int columnAtPosition(int position) const;

    // ---- rows ----------------------------------------------------------
    int itemCount() const;
    // Row number r (1-based), nullptr when it names none.
    QTreeWidgetItem *listItem(int row) const;
    // The row number of an item of this list, 0 when it is not one.
    int rowOf(const QTreeWidgetItem *item) const;
    // Adds a row with its own text at the end, or before row `before` (1-based;
    // 0 = at the end). Throws zp::Error 35602 for a key already used.
    // With check boxes shown the new row is unchecked; in a sorted list it
    // takes its place in the order.
    QTreeWidgetItem *addListItem(const QString &text, const QString &key = QString(), int before = 0);
    // A row without a key, set up as addListItem sets one up but not yet in
    // the list, so its cells are written before the list shows it; add it
    // with insertListItem (rows of a long load cost less that way).
    QTreeWidgetItem *createListItem(const QString &text) const;
    // Adds a row made by createListItem at the end, or before row `before`.
    void insertListItem(QTreeWidgetItem *item, int before = 0);
    void removeListItem(int row);
    void clearListItems();
    QTreeWidgetItem *findItemByKey(const QString &key) const;

    QString itemKey(const QTreeWidgetItem *item) const;
    void setItemKey(QTreeWidgetItem *item, const QString &key); // 35602 when used
    static QVariant itemTag(const QTreeWidgetItem *item);
    static void setItemTag(QTreeWidgetItem *item, const QVariant &tag);

    // Cells: 0 is the row's own text, k >= 1 its sub-item k.
    static QString cellText(const QTreeWidgetItem *item, int cell); // "" beyond the row's cells
    // One cell of every row, in row order (read in one pass, faster than a
    // cellText per row on a long list).
    QStringList cellTexts(int cell) const;
    void setCellText(QTreeWidgetItem *item, int cell, const QString &text);
    // The number of sub-items the row holds (its highest sub-item written;
    // a row's cells past it do not exist).
    static int subItemCount(const QTreeWidgetItem *item);
    // Empties every sub-item and forgets them (their colour and bold too).
    void clearSubItems(QTreeWidgetItem *item);

    static QColor cellForeColor(const QTreeWidgetItem *item, int cell); // invalid = list's colour
    static void setCellForeColor(QTreeWidgetItem *item, int cell, const QColor &colour);
    static bool cellBold(const QTreeWidgetItem *item, int cell);
    static void setCellBold(QTreeWidgetItem *item, int cell, bool bold);

    // ---- check boxes ---------------------------------------------------
    bool checkboxes() const { return m_checkboxes; }
    void setCheckboxes(bool on);
    static bool isChecked(const QTreeWidgetItem *item);
    // Sets the tick from code (no itemCheck signal). On a list without check
    // boxes the tick is kept and shows no box; turning check boxes on shows it.
    void setChecked(QTreeWidgetItem *item, bool checked);

    // ---- selection -----------------------------------------------------
    bool multiSelect() const;
    void setMultiSelect(bool on);
    // The selected (current) row, nullptr when none.
    QTreeWidgetItem *selectedItem() const;
    // Makes the row the selected and current one; in a single-selection list
    // the others lose their selection. nullptr clears the selection. The row
    // is not scrolled into view.
    void setSelectedItem(QTreeWidgetItem *item);
    int selectedCount() const;
    // Scrolls the row into view.
    void ensureVisible(QTreeWidgetItem *item);

    // ---- sorting -------------------------------------------------------
    // While sorted, rows are kept in the order of the sort cell's text, also
    // as rows are added or the sort key or order change; ties keep their
    // order. The sort key is a cell number (0 = own text) and may name a
    // hidden sub-item. A cell shown under a header compares in the dictionary
    // order of the default locale (QCollator, ignoring case, digits as
    // characters); a hidden cell (past the headers, or under a hidden one)
    // holds a sort text built to compare unit by unit, and does so, ignoring
    // case, as does every cell under the C locale. Order 0 ascending, 1
    // descending.
    bool sorted() const { return m_sorted; }
    void setSorted(bool on);
    int sortKey() const { return m_sortKey; }
    void setSortKey(int cell);
    int sortOrder() const { return m_sortOrder; }
    void setSortOrder(int order);
    // Sorts now by the sort key and order, whether or not the list is sorted.
    void sortNow();

    // ---- look ----------------------------------------------------------
    bool gridLines() const { return m_gridLines; }
    void setGridLines(bool on);
    // Whether the user may edit a row's own text in place.
    bool labelEdit() const;
    void setLabelEdit(bool automatic);
    // Whether the selection disappears while the list has no focus.
    bool hideSelection() const { return m_hideSelection; }
    void setHideSelection(bool hide);
    // Whether the highlight of a selected row covers every column.
    bool fullRowSelect() const { return m_fullRowSelect; }
    void setFullRowSelect(bool on);
    // Whether the user may reorder the columns by dragging their headers.
    bool columnsMovable() const;
    void setColumnsMovable(bool on);

signals:
    // A header was clicked (its number).
    void columnClick(int header);
    // The user clicked a row, or moved to it with the keyboard.
    void itemClick(QTreeWidgetItem *item);
    // The user ticked or cleared a row's check box.
    void itemCheck(QTreeWidgetItem *item);
    // A key was pressed or released in the list (after the list acted on a
    // press), and the list got the focus.
    void keyPress(QKeyEvent *event);
    void keyRelease(QKeyEvent *event);
    void focusIn();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void checkHeader(int header) const;
    void checkUniqueColumnKey(const QString &key, int exceptHeader) const;
    void checkUniqueItemKey(const QString &key, const QTreeWidgetItem *except) const;
    void applyWidth(int header);
    void placeSorted(QTreeWidgetItem *item);
    // The collation of the sort cell's texts; nullptr: unit by unit.
    const QCollator *sortCollator() const;
    void onItemChanged(QTreeWidgetItem *item, int column);
    void updateSelectionPalette();

    bool m_checkboxes = false;
    bool m_sorted = false;
    int m_sortKey = 0;
    int m_sortOrder = 0;
    bool m_gridLines = false;
    bool m_hideSelection = true;
    bool m_fullRowSelect = false;
    int m_settingCheck = 0;

    // Rows by key (case-folded), so keyed inserts and lookups do not walk the
    // list. Any change the list did not make itself (rows inserted, removed,
    // a key written) drops it; the next lookup rebuilds it.
    QTreeWidgetItem *indexedItem(const QString &key) const;
    void dropKeyIndex() { m_keyIndexValid = false; }
    mutable QHash<QString, QTreeWidgetItem *> m_keyIndex;
    mutable bool m_keyIndexValid = false;
    int m_indexing = 0; // the list's own insertions, which keep the index
    friend class ReportListDelegate;
};

} // namespace zp::ui
