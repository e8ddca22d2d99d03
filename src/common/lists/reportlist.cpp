/*
 * Builds a report list's column headers from a column list and colours one selected row.
 * Cria_lvwLISTA empties the list and sets its display flags, then hands the text to buildColumns.
 * buildColumns scans the text one character at a time into five fields and adds each visible
 * header when its "/" arrives; the hidden sort columns are added only after all visible ones. Any
 * zp::Error raised during set-up is caught in Cria_lvwLISTA and shown in a message box.
 * LVW_Lista_Cor_Registo selects a row and lets events run, then finds the list and the row again
 * before colouring it.
 */
#include "common/lists/reportlist.h"

#include "common/text/numbers.h"
#include "common/text/strings.h"
#include "platform/core/events.h"
#include "platform/error.h"
#include "platform/ui/color.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/listview.h"
#include "platform/ui/waitcursor.h"

#include <QCoreApplication>
#include <QPointer>
#include <cmath>
#include <utility>
#include <vector>

namespace zp::Gerex {

namespace {

// The column list is read with a 16-bit position.
constexpr int MaxColumnListLength = 32767;

// The alignment code of an alignment field: "E", "D", "C" in either case,
// blank as left, else the field read as a number (a letter reads 0).
int alignmentOf(const QString &field) {
    const QString upper = field.toUpper();
    // A blank field counts as left, whatever its case.
    if (upper == QLatin1String("E") || text::isBlank(field))
        return ui::ListLeft;
    if (upper == QLatin1String("D"))
        return ui::ListRight;
    if (upper == QLatin1String("C"))
        return ui::ListCenter;
    const double n = text::readNumber(field);
    // The negated test also throws for NaN and for exactly 2,147,483,647, so only values that fit
    // an int are passed on.
    if (!(std::fabs(n) < 2147483647.0))
        throw Error(errors::Overflow);
    // Rounds under the current rounding mode, which is half to even by default: "2.5" gives 2.
    return int(std::nearbyint(n));
}

void buildColumns(ui::ReportListView &list, const QString &columnList) {
    QString copy = columnList;
    // The appended "/" flushes the last entry: "Nome,1500,E" becomes "Nome,1500,E/".
    if (!copy.endsWith(QLatin1Char('/')))
        copy += QLatin1Char('/');
    // The check runs after the "/" is added, so a 32,767-character list without a final "/"
    // becomes 32,768 characters and throws.
    if (copy.size() > MaxColumnListLength)
        throw Error(errors::Overflow);

    // Collected here and added after the loop, so every hidden column follows every visible one.
    std::vector<std::pair<QString, QString>> hidden; // caption, tag
    QString field[5];
    int counter = 0;
    for (const QChar ch : std::as_const(copy)) {
        if (ch == QLatin1Char(',')) {
            // Commas after the fifth field still raise the counter, and the default case then
            // drops their characters.
            ++counter;
        } else if (ch == QLatin1Char('/')) {
            const QString &caption = field[0];
            const QString tag = text::trimBlanks(field[4]);
            QString key = field[3];
            if (!text::isBlank(key)) {
                const QString upper = key.toUpper();
                // A key "data" with caption "Emissão" gives the visible key "data_Emissão", the
                // hidden caption "DATA_Emissão" and the hidden key "DATA_Emissão_Especial_Order".
                if (upper == QLatin1String("DATA") || upper == QLatin1String("VALOR")) {
                    // The check comes before the append, so the 42nd hidden key throws; headers
                    // already added stay in the list.
                    if (int(hidden.size()) >= MaxHiddenSortColumns)
                        throw Error(errors::SubscriptOutOfRange);
                    hidden.emplace_back(upper + QLatin1Char('_') + caption, tag);
                }
                key = key + QLatin1Char('_') + caption;
            }
            // alignmentOf can throw here, after earlier headers have already been added.
            list.addColumnHeader(caption, text::readNumber(field[1]), alignmentOf(field[2]), key, tag);
            // Fields are emptied so the next entry starts from nothing.
            for (QString &f : field)
                f.clear();
            counter = 0;
        } else {
            switch (counter) {
            case 0: field[0] += ch; break;
            case 1: field[1] += ch; break;
            // Each character replaces the last one, so "XD" leaves "D" (right). A letter other
            // than E, D or C reads as 0.
            case 2: field[2] = QString(ch); break; // only the last character counts
            case 3: field[3] += ch; break;
            case 4: field[4] += ch; break;
            default: break; // past the fifth field
            }
        }
    }
    for (const auto &[caption, tag] : hidden)
        list.addColumnHeader(caption, 0, ui::ListLeft, caption + QStringLiteral("_Especial_Order"), tag);
}

} // namespace

void Cria_lvwLISTA(ui::ReportListView &lvwLisTTview, const QString &strNome_Comp_Alinha_KEY_BARRAdireita) {
    ui::WaitCursor wait;
    try {
        lvwLisTTview.clearListItems();
        lvwLisTTview.clearColumnHeaders();
        lvwLisTTview.setLabelEdit(false);
        lvwLisTTview.setHideSelection(false);
        lvwLisTTview.setFullRowSelect(true);
        // The rows and headers have already been cleared, so a throw leaves an empty list with
        // only the headers added before the failure.
        buildColumns(lvwLisTTview, strNome_Comp_Alinha_KEY_BARRAdireita);
        lvwLisTTview.setGridLines(MainMod::blnLVW_Grelha);
    } catch (const Error &e) {
        // The normal cursor is put back before the box opens, so the box is not shown under the
        // wait cursor.
        wait.restore();
        ui::messageBox(e.number() == ui::listerrors::KeyNotUnique ? QStringLiteral("Duplicação de Campos")
                                                                  : e.description(),
                       ui::mb::OKOnly | ui::mb::Critical);
    }
}

void LVW_Lista_Cor_Registo(ui::ReportListView &LVWlistass, qint32 Cores, const QString &strRegSelect, bool blnBold) {
    // "2.5" selects row 2 and "3.5" selects row 4.
    const double position = std::nearbyint(text::readNumber(strRegSelect)); // a half to the even neighbour
    // Written as a negation so that a NaN position is rejected too.
    if (!(position >= 1 && position <= LVWlistass.itemCount()))
        return; // names no row
    const int row = int(position);
    // The QPointer becomes null if the list is destroyed while events run.
    QPointer<ui::ReportListView> list = &LVWlistass;
    LVWlistass.setSelectedItem(LVWlistass.listItem(row));
    ui::letEventsRun(); // the selection is painted; other events may run
    // Those events may have refilled the list or closed its window: the
    // row is looked up again by its position.
    if (!list)
        return;
    QTreeWidgetItem *item = list->listItem(row);
    if (!item)
        return;
    const QColor colour = ui::toQColor(Cores);
    ui::ReportListView::setCellForeColor(item, 0, colour);
    ui::ReportListView::setCellBold(item, 0, blnBold);
    const int subItems = ui::ReportListView::subItemCount(item);
    // Cell 0 is the item's own text. The loop stops at the column count or the item's sub-item
    // count, whichever is reached first, so a short row is not written past its last sub-item.
    for (int cell = 1; cell < list->columnHeaderCount() && cell <= subItems; ++cell) {
        ui::ReportListView::setCellForeColor(item, cell, colour);
        ui::ReportListView::setCellBold(item, cell, blnBold);
    }
}

} // namespace zp::Gerex
