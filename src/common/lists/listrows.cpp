/*
 * Works on the rows of a report list through its 1-based row and column accessors, with cell 0 as
 * the row's own text. Proxima_Ordem_EDI_int and LVW_AcumularColuna first check the row count
 * against the 16-bit limit. LVW_AcumularColuna re-sorts the list by each column in turn and runs
 * mergePass after each sort, with Restore putting the sort key back on every exit. Both
 * lvw_Gerar_SQL_str overloads build their condition from the checked rows that checkedTexts
 * gathers and the field name that checkedField accepts.
 */
#include "common/lists/listrows.h"

#include "common/text/numbers.h"
#include "common/text/strings.h"
#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/db/identifier.h"
#include "platform/error.h"
#include "platform/ui/listview.h"
#include "platform/ui/waitcursor.h"

#include <QPointer>
#include <QSet>
#include <cmath>
#include <vector>

namespace zp::Gerex {

namespace {

using ui::ReportListView;

constexpr int MaxPosition = 32767;

[[noreturn]] void invalidSubItem() { throw Error(errors::InvalidPropertyValue); }

// Throws before any row is read, so an oversized list is left unchanged.
void checkRowCount(const ReportListView &list) {
    if (list.itemCount() > MaxPosition)
        throw Error(errors::Overflow);
}

// Reads the cell with "," as the thousands separator and "." as the decimal point, the format that
// mergePass writes back.
Currency amountOf(const QTreeWidgetItem *item, int cell) {
    return MainMod::Texto_Para_Valor_cur(ReportListView::cellText(item, cell), QStringLiteral(","),
                                         QStringLiteral("."));
}

// Equal texts in every column but the added-up cell (never cell 0, which
// the caller compared).
bool equalButOne(const QTreeWidgetItem *a, const QTreeWidgetItem *b, int columns, int skipped) {
    // Starts at cell 1 because callers compare the own texts first, from a list read once.
    for (int cell = 1; cell < columns; ++cell)
        if (cell != skipped && ReportListView::cellText(a, cell) != ReportListView::cellText(b, cell))
            return false;
    return true;
}

// One pass over the rows in their order: each row absorbs the equal rows
// that follow it (deleted). On a failure (a sum out of range) every row not
// deleted goes back to the list before the error goes on. The selection of
// the rows kept is kept.
void mergePass(ReportListView &list, int columns, int cell) {
    // Every row's own text, read at once: rows whose own texts differ need
    // no other cell read.
    const QStringList own = list.cellTexts(0);
    // a and b index the own-text list, while itemA and itemB are the rows themselves. Both must
    // refer to the same rows.
    const auto equalRows = [&](qsizetype a, qsizetype b, const QTreeWidgetItem *itemA, const QTreeWidgetItem *itemB) {
        return own[a] == own[b] && equalButOne(itemA, itemB, columns, cell);
    };
    bool anyEqual = false; // most passes merge nothing: the rows then stay in the list
    // The rows are 1-based and own is 0-based, so own[row - 1] and own[row] belong to
    // listItem(row) and listItem(row + 1).
    for (int row = 1; row < own.size() && !anyEqual; ++row)
        anyEqual = own[row - 1] == own[row] && equalButOne(list.listItem(row), list.listItem(row + 1), columns, cell);
    if (!anyEqual)
        return;
    // Taken before the rows leave the list, because takeChildren clears the current item and the
    // selection.
    QTreeWidgetItem *current = list.currentItem();
    const QList<QTreeWidgetItem *> selectedList = list.selectedItems();
    QSet<QTreeWidgetItem *> selected(selectedList.begin(), selectedList.end());
    // Every row leaves the list, so merging deletes rows without the view reacting to each
    // deletion.
    QList<QTreeWidgetItem *> rows = list.invisibleRootItem()->takeChildren();
    QList<QTreeWidgetItem *> kept;
    kept.reserve(rows.size());
    bool currentKept = false;
    // Re-adds the kept rows in one call, then restores the current item without touching the
    // selection, and reselects only the rows still alive.
    const auto giveBack = [&] {
        list.addTopLevelItems(kept);
        if (currentKept)
            list.setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
        for (QTreeWidgetItem *item : std::as_const(selected))
            item->setSelected(true);
    };
    qsizetype next = 0;
    while (next < rows.size()) {
        const qsizetype at = next;
        // at stays on the first row of a run of equal rows. Later rows are compared against it,
        // and only its summed cell changes.
        QTreeWidgetItem *row = rows[next++];
        kept.push_back(row);
        currentKept = currentKept || row == current;
        try {
            while (next < rows.size() && equalRows(at, next, row, rows[next])) {
                // Can throw when the sum leaves the currency range. Rows already merged stay
                // merged, and the run's first row keeps its last sum.
                const Currency sum = amountOf(row, cell) + amountOf(rows[next], cell);
                // For example, "1,200.5" and "34.25" give "1,234.750".
                list.setCellText(row, cell, text::trimBlanks(Tessun::FDNum(sum, 3)));
                // The deleted row is dropped from the selection set and cleared as the current
                // item, so giveBack never touches a deleted row.
                selected.remove(rows[next]);
                if (rows[next] == current)
                    current = nullptr;
                delete rows[next++];
            }
        } catch (const Error &) {
            // After a failure, the rest of the rows go back unmerged.
            for (; next < rows.size(); ++next) {
                kept.push_back(rows[next]);
                currentKept = currentKept || rows[next] == current;
            }
            giveBack();
            throw;
        }
    }
    giveBack();
}

// The field of a condition: a column name or alias.column.
const QString &checkedField(const QString &field) {
    // Allows at most two dot-separated parts, each of which must pass db::isIdentifier, so
    // "t.campo" is accepted and "a.b.c" or "x;y" are refused.
    const QStringList parts = field.split(QLatin1Char('.'));
    bool ok = parts.size() <= 2;
    for (const QString &part : parts)
        ok = ok && db::isIdentifier(part);
    if (!ok)
        throw Error(errors::InvalidProcedureCall, QStringLiteral("Nome de campo inválido: %1").arg(field));
    return field;
}

QStringList checkedTexts(const ReportListView &list) {
    checkRowCount(list);
    QStringList texts;
    // Rows are returned in list order, holding the own text (cell 0) of each checked row.
    for (int row = 1; row <= list.itemCount(); ++row) {
        const QTreeWidgetItem *item = list.listItem(row);
        if (ReportListView::isChecked(item))
            texts.push_back(ReportListView::cellText(item, 0));
    }
    return texts;
}

} // namespace

int Proxima_Ordem_EDI_int(ReportListView &lvwListVieww, int intColuna) {
    ReportListView &list = lvwListVieww;
    checkRowCount(list);
    // The column is checked only when there are rows. With 3 columns, sub-items 1 and 2 are valid.
    // An empty list returns 1 for any column.
    if (list.itemCount() > 0 && (intColuna < 1 || intColuna >= list.columnHeaderCount()))
        invalidSubItem();
    // Starting from 0 ignores negative or unreadable cells and makes the result at least 1.
    double largest = 0;
    for (int row = 1; row <= list.itemCount(); ++row) {
        const double value = text::readNumber(ReportListView::cellText(list.listItem(row), intColuna));
        if (value > largest)
            largest = value;
    }
    // In the default rounding mode, a largest value of 2.5 gives 3.5, which rounds to 4, and 1.5
    // gives 2.5, which rounds to 2.
    const double next = std::nearbyint(largest + 1); // a half to the even neighbour
    // Written as a negated comparison so that a NaN also throws.
    if (!(next <= MaxPosition))
        throw Error(errors::Overflow);
    return int(next);
}

void LVW_Copiar_para_Outro(ReportListView *lvwOriggem, ReportListView &lvwDesttino, bool blnPassaRegistos_da_Origem) {
    if (!lvwOriggem)
        return;
    ReportListView &source = *lvwOriggem;
    ReportListView &target = lvwDesttino;
    const int columns = source.columnHeaderCount();
    // Taken first: the source may be the destination itself.
    std::vector<QTreeWidgetItem *> rows;
    if (blnPassaRegistos_da_Origem)
        for (int row = 1; row <= source.itemCount(); ++row)
            rows.push_back(source.listItem(row));
    // The headers go first so the destination has the columns before any row's cells are written.
    for (int h = 1; h <= columns; ++h)
        target.addColumnHeader(source.columnCaption(h), source.columnWidthTwips(h), source.columnAlignment(h));
    for (const QTreeWidgetItem *from : rows) {
        QTreeWidgetItem *to = target.addListItem(ReportListView::cellText(from, 0));
        if (target.checkboxes())
            target.setChecked(to, ReportListView::isChecked(from));
        // Cells 1 to columns - 1 are copied under their own numbers, whatever columns the
        // destination already had.
        for (int cell = 1; cell < columns; ++cell)
            target.setCellText(to, cell, ReportListView::cellText(from, cell));
    }
}

void LVW_PassaRegisto_Cima_Baixo(ReportListView &lvwOriggem, bool blnParaCima, bool blnParaBaixo) {
    ReportListView &list = lvwOriggem;
    const int columns = list.columnHeaderCount();
    // Cell 0 is left out, so the own text stays with its row and only the sub-items move.
    const auto swapSubItems = [&](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        for (int cell = 1; cell < columns; ++cell) {
            const QString held = ReportListView::cellText(b, cell);
            list.setCellText(b, cell, ReportListView::cellText(a, cell));
            list.setCellText(a, cell, held);
        }
    };
    // Moves the selected row's contents by one row; false when it cannot.
    const auto move = [&](int by) {
        QTreeWidgetItem *selected = list.selectedItem();
        const int row = list.rowOf(selected);
        // A row of 0 means nothing is selected. The first row cannot move up and the last cannot
        // move down.
        if (row == 0 || (by < 0 && row == 1) || (by > 0 && row == list.itemCount()))
            return false;
        if (row > MaxPosition) { // beyond the routine's 16-bit row numbers: the step is skipped
            log::debug(zpCommon(), QStringLiteral("LVW_PassaRegisto_Cima_Baixo: row %1 skipped").arg(row));
            return true;
        }
        QTreeWidgetItem *other = list.listItem(row + by);
        swapSubItems(selected, other);
        // The selection follows the moved contents, so the next step starts from their new row.
        list.setSelectedItem(other);
        return true;
    };
    // A failed move up skips the move down. With both flags set on row 3, the contents go to row 2
    // and come back to row 3.
    if (blnParaCima && !move(-1))
        return;
    if (blnParaBaixo)
        move(1);
}

void LVW_AcumularColuna(ReportListView &lvwListita, int intColunaAcumuladora) {
    // A QPointer is used because the events run inside the loop may delete the list, and it then
    // reads as null.
    QPointer<ReportListView> list = &lvwListita;
    checkRowCount(*list);
    const int columns = list->columnHeaderCount();
    const int cell = intColunaAcumuladora;
    if (list->itemCount() >= 2 && (cell < 1 || cell >= columns))
        invalidSubItem();

    ui::WaitCursor wait;
    // Every exit gives the list back its sort column; sorting stays on after
    // a full run and is put back as it was after a failure.
    struct Restore {
        QPointer<ReportListView> list;
        int key;
        bool sorted;
        void now() {
            if (!list)
                return;
            // Sorting goes off before the key changes, so the list sorts once, in the last step.
            list->setSorted(false);
            list->setSortKey(key);
            list->setSorted(sorted); // one sort
            // Nulled so the destructor does not restore a second time after an explicit now().
            list = nullptr;
        }
        ~Restore() { now(); }
    } restore{list, list->sortKey(), list->sorted()};

    // With sorting on, each setSortKey re-sorts, which brings the rows with equal values in that
    // column next to each other for mergePass.
    list->setSorted(true);
    ui::letEventsRun();
    // Every column serves as the key in turn, including cell 0 and the summed cell, and each pass
    // can merge rows that earlier sorts left apart.
    for (int c = 0; c < columns; ++c) {
        if (!list)
            return; // its window was closed meanwhile
        list->setSortKey(c);
        list->viewport()->update();
        ui::letEventsRun();
        if (!list)
            return;
        if (list->itemCount() > 1)
            mergePass(*list, columns, cell);
    }
    if (!list)
        return;
    restore.sorted = true;
    restore.now();
    list->viewport()->update();
    ui::letEventsRun();
}

QString lvw_Gerar_SQL_str(ReportListView &lvwListta, const QString &strCampo) {
    const QString &field = checkedField(strCampo);
    QString result;
    for (const QString &text : checkedTexts(lvwListta)) {
        // The first checked text opens the parenthesis and each later one joins with " or ".
        result += text::isBlank(result) ? QStringLiteral(" And (") : QStringLiteral(" or ");
        result += field + QStringLiteral("='") + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) +
                  QLatin1Char('\'');
    }
    if (!text::isBlank(result))
        result += QStringLiteral(") ");
    return result;
}

QString lvw_Gerar_SQL_str(ReportListView &lvwListta, const QString &strCampo, QVariantList &values) {
    const QString &field = checkedField(strCampo);
    const QStringList texts = checkedTexts(lvwListta);
    // Checked before any value is appended, so a throw leaves values as they were.
    if (values.size() + texts.size() > MaxBoundValues)
        throw Error(errors::Overflow,
                    QStringLiteral("Demasiados valores para uma só instrução (máximo %1)").arg(MaxBoundValues));
    QString result;
    for (const QString &text : texts) {
        result += result.isEmpty() ? QStringLiteral(" And (") : QStringLiteral(" or ");
        result += field + QStringLiteral("=?");
        values.push_back(text);
    }
    if (!result.isEmpty())
        result += QStringLiteral(") ");
    return result;
}

} // namespace zp::Gerex
