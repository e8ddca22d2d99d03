/*
 * Fills hidden sort cells from visible date and amount columns, and sorts a report list by a
 * clicked header while marking that header as ascending or descending. A column whose key starts
 * with "DATA_" or "VALOR_" feeds every column, from itself onward, whose caption equals that key.
 * OrdenaLista sorts by that column instead of the clicked one when it exists. The direction
 * alternates on each call through one shared toggle, which sortToggle reads and
 * setSortToggleForTests sets.
 */
#include "common/lists/listsort.h"

#include "common/lists/sortkeys.h"
#include "common/text/dates.h"
#include "common/text/numbers.h"
#include "common/text/strings.h"
#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/error.h"
#include "platform/ui/listview.h"
#include "platform/ui/waitcursor.h"

#include <QPointer>
#include <vector>

namespace zp::Gerex {

namespace {

constexpr int MaxSortPosition = 32767; // rows and positions are 16-bit numbers here
// When more columns than this have a key, sortCellsOf throws.
constexpr int MaxKeyedColumns = 100;

int g_sortToggle = 0; // 1: the last call sorted descending

const QString DatePrefix = QStringLiteral("DATA_");
const QString ValuePrefix = QStringLiteral("VALOR_");

// One hidden sort cell to fill from a visible cell.
struct SortCell {
    int source; // cell numbers (0 = the row's own text)
    int target;
    bool date;
};

std::vector<SortCell> sortCellsOf(const ui::ReportListView &list) {
    const int columns = list.columnHeaderCount();
    std::vector<QString> keys;
    for (int h = 1; h <= columns; ++h)
        if (const QString key = list.columnKey(h); !key.isEmpty())
            keys.push_back(key);
    if (int(keys.size()) > MaxKeyedColumns)
        throw Error(errors::SubscriptOutOfRange);
    std::vector<SortCell> cells;
    for (const QString &key : keys) {
        // The source is the first column carrying this key.
        int source = 0;
        for (int h = 1; h <= columns && source == 0; ++h)
            if (list.columnKey(h) == key)
                source = h;
        const QString upper = key.toUpper();
        const bool date = upper.startsWith(DatePrefix);
        // Only keys starting with "DATA_" or "VALOR_" (any case) have sort cells. Other keys are
        // skipped.
        if (!date && !upper.startsWith(ValuePrefix))
            continue;
        // A key "DATA_ENTRADA" on column 2 with a column 5 captioned "Data_Entrada" gives {source
        // 1, target 4, date true}.
        for (int h = source; h <= columns; ++h)
            if (list.columnCaption(h).toUpper() == upper)
                cells.push_back({source - 1, h - 1, date});
    }
    return cells;
}

// Matches "DATA" or "VALOR" without the underscore, in any case. A list without such a key is left
// untouched.
bool hasSpecialKey(const ui::ReportListView &list) {
    for (int h = 1; h <= list.columnHeaderCount(); ++h) {
        const QString key = list.columnKey(h);
        if (key.startsWith(QLatin1String("DATA"), Qt::CaseInsensitive) ||
            key.startsWith(QLatin1String("VALOR"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void ignored(const char *step, const Error &e) {
    log::debug(zpCommon(), QStringLiteral("OrdenaLista: %1 skipped: %2").arg(QLatin1String(step), e.description()));
}

} // namespace

void Carrega_Lista_CamposESPCIAL(ui::ReportListView &lvwLisTTview, qint32 lngRegisto_LVW) {
    ui::ReportListView &list = lvwLisTTview;
    if (!hasSpecialKey(list))
        return;
    // Every check comes before the first change, so a failure changes nothing.
    if (lngRegisto_LVW > MaxSortPosition || lngRegisto_LVW < -MaxSortPosition - 1 || list.itemCount() > MaxSortPosition)
        throw Error(errors::Overflow);
    const int rows = list.itemCount();
    std::vector<SortCell> cells;
    if (rows > 0) {
        cells = sortCellsOf(list);
        // 0 means every row, and any other value must name an existing row.
        if (lngRegisto_LVW != 0 && (lngRegisto_LVW < 1 || lngRegisto_LVW > rows))
            throw Error(errors::IndexOutOfBounds);
    }
    ui::WaitCursor wait;
    list.setSorted(false); // rows stay in place while their cells change
    const int first = lngRegisto_LVW == 0 ? 1 : lngRegisto_LVW;
    const int last = lngRegisto_LVW == 0 ? rows : lngRegisto_LVW;
    for (int row = first; row <= last && rows > 0; ++row) {
        QTreeWidgetItem *item = list.listItem(row);
        for (const SortCell &cell : cells) {
            const QString text = ui::ReportListView::cellText(item, cell.source);
            if (cell.date) {
                // An unreadable date leaves the target cell as it was.
                const QDate date = text::readDate(text);
                if (date.isValid())
                    list.setCellText(item, cell.target, lists::dateSortKey(date));
            } else {
                const Currency amount = MainMod::Texto_Para_Valor_cur(text, QStringLiteral(","), QStringLiteral("."));
                list.setCellText(item, cell.target, lists::valueSortKey(amount, 6));
            }
        }
    }
    // Sorting ends on even when the list was unsorted before.
    list.setSorted(true); // one sort, with the new texts
}

void OrdenaLista(ui::ReportListView &lvwLisTTview, int intColumnHeader_Index_CLICK) {
    const int clicked = intColumnHeader_Index_CLICK;
    // The toggle flips on every call, whatever the column, so the first call sorts descending.
    g_sortToggle = 1 - g_sortToggle;
    const int order = g_sortToggle == 1 ? 1 : 0;
    const QString marker = order == 1 ? QStringLiteral("(Des.)") : QStringLiteral("(Asc.)");
    QPointer<ui::ReportListView> list = &lvwLisTTview;
    {
        ui::WaitCursor wait;
        // Strips the 6-character marker from every header, so only the clicked one carries it
        // afterwards.
        for (int h = 1; h <= list->columnHeaderCount(); ++h) {
            const QString caption = list->columnCaption(h);
            if (caption.endsWith(QLatin1String("(Asc.)")) || caption.endsWith(QLatin1String("(Des.)")))
                list->setColumnCaption(h, text::trimBlanks(caption.chopped(6)));
        }
        int sortColumn = clicked;
        try {
            const QString key = list->columnKey(clicked).toUpper();
            // This caption is read after the stripping, so a caption "Entrada (Asc.)" is matched
            // as "ENTRADA".
            const QString caption = list->columnCaption(clicked).toUpper();
            for (const QString &prefix : {DatePrefix, ValuePrefix}) {
                if (!key.startsWith(prefix))
                    continue;
                for (int h = 1; h <= list->columnHeaderCount(); ++h) {
                    // With key "DATA_X" on the clicked column captioned "Entrada", the sort column
                    // becomes the one captioned "DATA_ENTRADA". A match under "VALOR_" would
                    // override a match under "DATA_".
                    if (list->columnCaption(h).toUpper() == prefix + caption) {
                        sortColumn = h;
                        break;
                    }
                }
            }
        } catch (const Error &e) {
            ignored("the sort column", e);
        }
        if (sortColumn >= 1 && sortColumn <= list->columnHeaderCount()) {
            // Order and column first, so a sorted list sorts once.
            list->setSorted(false);
            list->setSortOrder(order);
            list->setSortKey(sortColumn - 1);
            list->setSorted(true);
        } else {
            // No such column: the list sorts by its sort column in the new order.
            list->setSortOrder(order);
            list->setSorted(true);
        }
        try {
            list->setColumnCaption(clicked, list->columnCaption(clicked) + QLatin1Char(' ') + marker);
        } catch (const Error &e) {
            ignored("the header marker", e);
        }
    }
    // Runs after the wait cursor's scope has closed, so pending events see the normal cursor.
    ui::letEventsRun();
    if (list) // an event may have closed the list's window
        list->setFocus(Qt::OtherFocusReason);
}

int sortToggle() { return g_sortToggle; }

// Any value other than 1 stores 0, keeping the toggle at 0 or 1.
void setSortToggleForTests(int value) { g_sortToggle = value == 1 ? 1 : 0; }

} // namespace zp::Gerex
