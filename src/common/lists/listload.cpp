#include "common/lists/listload.h"

#include "common/data/mainmod.h"
#include "common/lists/sortkeys.h"
#include "common/text/dates.h"
#include "common/text/numbers.h"
#include "common/text/strings.h"
#include "platform/core/log.h"
#include "platform/db/connection.h"
#include "platform/error.h"
#include "platform/ui/listview.h"
#include "platform/ui/settings.h"
#include "platform/ui/waitcursor.h"

#include <QLocale>
#include <optional>
#include <utility>
#include <vector>

namespace zp::Gerex {

namespace {

enum class Kind { Plain, Value, Date, Hidden };

Kind kindOf(const QString &key) {
    if (key.endsWith(QLatin1String("Especial_Order")))
        return Kind::Hidden;
    if (text::trimBlanks(key.left(5)).toUpper() == QLatin1String("VALOR"))
        return Kind::Value;
    if (text::trimBlanks(key.left(4)).toUpper() == QLatin1String("DATA"))
        return Kind::Date;
    return Kind::Plain; // no key, or a key of no kind: the field as it stands
}

// What the load writes into one column (cell = header - 1).
struct ColumnPlan {
    int cell = 0;
    QString field; // trimmed tag; empty = the cell is emptied
    Kind kind = Kind::Plain;
    int sortCell = -1; // the hidden sort column's cell, -1 when none
    int fieldIndex = -1;
};

std::vector<ColumnPlan> planOf(const ui::ReportListView &list) {
    const int columns = list.columnHeaderCount();
    std::vector<ColumnPlan> plan;
    plan.reserve(columns);
    for (int h = 1; h <= columns; ++h) {
        ColumnPlan p;
        p.cell = h - 1;
        p.field = text::trimBlanks(list.columnTag(h));
        const QString key = list.columnKey(h);
        p.kind = kindOf(key);
        if (p.kind == Kind::Value || p.kind == Kind::Date) {
            const QString upper = key.toUpper();
            for (int s = 1; s <= columns; ++s) {
                if (list.columnCaption(s).toUpper() == upper) {
                    p.sortCell = s - 1;
                    break;
                }
            }
        }
        plan.push_back(p);
    }
    return plan;
}

// One record converted: its cells (0 = the row's own text) and which of
// them the load writes.
struct RowTexts {
    std::vector<QString> cells;
    std::vector<bool> written;
    void write(int cell, QString text) {
        cells[cell] = std::move(text);
        written[cell] = true;
    }
};

// A date field for display, "dd-mm-yyyy" (Tessun::GData), with the tables'
// own "yyyy-mm-dd" read directly.
QString displayDate(const QString &stored) {
    if (stored.size() == 10 && stored.at(4) == QLatin1Char('-') && stored.at(7) == QLatin1Char('-')) {
        const QDate date = QDate::fromString(stored, Qt::ISODate);
        if (date.isValid())
            return stored.mid(8, 2) + QLatin1Char('-') + stored.mid(5, 2) + QLatin1Char('-') + stored.left(4);
    }
    return Tessun::GData(stored);
}

// Finds each tag's field in the query's columns; false when a tag names none.
// Column 1's field is not read when the row's own text stays (ownText false).
bool bindFields(std::vector<ColumnPlan> &plan, const db::Reader &reader, bool ownText) {
    for (ColumnPlan &p : plan) {
        if (p.field.isEmpty() || (p.cell > 0 && p.kind == Kind::Hidden) || (p.cell == 0 && !ownText))
            continue;
        for (int i = 0; i < reader.columnCount(); ++i) {
            if (reader.columnName(i).compare(p.field, Qt::CaseInsensitive) == 0) {
                p.fieldIndex = i;
                break;
            }
        }
        if (p.fieldIndex < 0) {
            log::debug(zpCommon(), QStringLiteral("CarregaLVW_GERAL: no field %1 in the query").arg(p.field));
            return false;
        }
    }
    return true;
}

// Converts the current record into row (sized to the plan); false when an
// amount does not read. Which cells are written depends on the columns only.
bool convert(const std::vector<ColumnPlan> &plan, const db::Reader &reader, RowTexts &row) {
    if (!plan.empty() && plan.front().fieldIndex >= 0)
        row.cells[0] = lists::valueText(reader.value(plan.front().fieldIndex));
    for (std::size_t n = 1; n < plan.size(); ++n) {
        const ColumnPlan &p = plan[n];
        if (p.field.isEmpty()) {
            row.write(p.cell, QString());
            continue;
        }
        if (p.kind == Kind::Hidden)
            continue; // written through its visible column
        const QVariant value = reader.value(p.fieldIndex);
        const bool null = value.isNull() || !value.isValid();
        switch (p.kind) {
        case Kind::Plain: row.write(p.cell, lists::valueText(value)); break;
        case Kind::Value: {
            Currency amount;
            if (!null && !lists::readAmount(value, amount)) {
                log::debug(zpCommon(), QStringLiteral("CarregaLVW_GERAL: %1 holds no amount").arg(p.field));
                return false;
            }
            row.write(p.cell, null ? QString() : text::trimBlanks(Tessun::FDNum(amount, 2)));
            if (p.sortCell >= 0)
                row.write(p.sortCell, null ? QString() : lists::valueSortKey(amount, 4));
            break;
        }
        case Kind::Date: {
            const QString stored = lists::valueText(value);
            row.write(p.cell, null ? QString() : displayDate(stored));
            if (p.sortCell >= 0)
                row.write(p.sortCell, stored);
            break;
        }
        case Kind::Hidden: break;
        }
    }
    return true;
}

// Turns a sorted list's sorting off while alive and on again at the end, so
// it sorts once, whatever way the load ends.
class SortingPause {
public:
    explicit SortingPause(ui::ReportListView &list) : m_list(list), m_sorted(list.sorted()) {
        if (m_sorted)
            m_list.setSorted(false);
    }
    ~SortingPause() { end(); }
    void end() {
        if (m_sorted)
            m_list.setSorted(true);
        m_sorted = false;
    }

private:
    ui::ReportListView &m_list;
    bool m_sorted;
};

QString widthText(double twips) { return QLocale::c().toString(twips, 'f', QLocale::FloatingPointShortest); }

QString widthKey(const ui::ReportListView &list, int header) {
    return list.objectName() + QLatin1Char('_') + QString::number(header);
}

} // namespace

bool CarregaLVW_GERAL(ui::ReportListView &lvwListaView, const QString &strSQLGeral, const QString &strAcciones,
                      db::Connection &Conn, bool blnCheckBox) {
    return CarregaLVW_GERAL(lvwListaView, strSQLGeral, QVariantList(), strAcciones, Conn, blnCheckBox);
}

bool CarregaLVW_GERAL(ui::ReportListView &lvwListaView, const QString &strSQLGeral, const QVariantList &values,
                      const QString &strAcciones, db::Connection &Conn, bool blnCheckBox) {
    if (text::isBlank(strSQLGeral))
        return false;
    ui::ReportListView &list = lvwListaView;
    ui::WaitCursor wait;
    const QString mode = strAcciones.toUpper();
    const bool rewrite = mode == QLatin1String("A");
    const bool show = mode == QLatin1String("N");

    const bool check = blnCheckBox && list.checkboxes();
    const auto writeCells = [&](QTreeWidgetItem *item, const RowTexts &row) {
        // From the last cell back, so the row's cells are made in one step.
        for (int cell = int(row.cells.size()) - 1; cell >= 1; --cell)
            if (row.written[std::size_t(cell)])
                list.setCellText(item, cell, row.cells[std::size_t(cell)]);
        if (check)
            list.setChecked(item, true);
    };

    // Every record is read and converted before the list changes: new rows
    // are built apart from it, as copies of a row the list itself made, and
    // added at once; mode "A" keeps the last record (every record writes the
    // same cells).
    struct Pending {
        QTreeWidgetItem *model = nullptr;
        QList<QTreeWidgetItem *> rows;
        ~Pending() {
            qDeleteAll(rows);
            delete model;
        }
    } pending;
    std::optional<RowTexts> last;
    try {
        std::vector<ColumnPlan> plan = planOf(list);
        db::Reader reader = Conn.query(strSQLGeral, values);
        RowTexts row{std::vector<QString>(plan.size()), std::vector<bool>(plan.size())};
        bool bound = false;
        while (reader.next()) {
            if (!bound && !bindFields(plan, reader, !rewrite))
                return false;
            bound = true;
            if (!convert(plan, reader, row))
                return false;
            if (rewrite) {
                last = row;
                continue;
            }
            if (!pending.model) {
                pending.model = list.addListItem(QString());
                list.takeTopLevelItem(list.indexOfTopLevelItem(pending.model));
            }
            QTreeWidgetItem *item = pending.model->clone();
            if (!row.cells.empty()) // a list without columns shows empty rows
                item->setText(0, row.cells[0]);
            writeCells(item, row);
            pending.rows.push_back(item);
        }
    } catch (const Error &e) {
        log::debug(zpCommon(), QStringLiteral("CarregaLVW_GERAL: %1").arg(e.description()));
        return false;
    }
    QTreeWidgetItem *selected = rewrite ? list.selectedItem() : nullptr;
    if (rewrite && !selected && last)
        return false;

    SortingPause pause(list);
    if (strAcciones.isEmpty())
        list.clearListItems();
    if (rewrite) {
        if (last)
            writeCells(selected, *last);
        return true;
    }
    if (pending.rows.isEmpty())
        return true;
    const QList<QTreeWidgetItem *> added = std::exchange(pending.rows, {});
    list.addTopLevelItems(added);
    if (show) {
        if (list.multiSelect())
            for (QTreeWidgetItem *item : added)
                list.setSelectedItem(item);
        else
            list.setSelectedItem(added.constLast());
    }
    pause.end(); // a sorted list sorts once, with every row
    if (show)
        list.ensureVisible(added.constLast());
    return true;
}

void LVW_Lista_SaveSettings(ui::ReportListView &LVWlistass, const QString &strNomeForm) {
    if (LVWlistass.objectName().isEmpty())
        return;
    for (int h = 1; h <= LVWlistass.columnHeaderCount(); ++h) {
        if (!ui::saveSetting(strNomeForm, widthKey(LVWlistass, h), widthText(LVWlistass.columnWidthTwips(h))))
            log::debug(zpCommon(),
                       QStringLiteral("LVW_Lista_SaveSettings: %1 not stored").arg(widthKey(LVWlistass, h)));
    }
}

void LVW_Lista_GetSettings(ui::ReportListView &LVWlistass, const QString &strNomeForm) {
    if (LVWlistass.objectName().isEmpty())
        return;
    for (int h = 1; h <= LVWlistass.columnHeaderCount(); ++h) {
        const QString stored = ui::getSetting(strNomeForm, widthKey(LVWlistass, h), QString());
        if (stored.isEmpty())
            continue;
        try {
            LVWlistass.setColumnWidthTwips(h, text::readNumber(stored));
        } catch (const Error &e) {
            log::debug(zpCommon(),
                       QStringLiteral("LVW_Lista_GetSettings: column %1 skipped: %2").arg(h).arg(e.description()));
        }
    }
}

void LVW_LISTA_Inverte_Check(ui::ReportListView &LVWlistass, bool blnCom_Rato) {
    Q_UNUSED(LVWlistass);
    Q_UNUSED(blnCom_Rato);
    MainMod::blnLVW_InverterCheck = false;
    MainMod::blnLVW_MarcarTodos = false;
    MainMod::blnLVW_DesmarcarTodos = false;
}

} // namespace zp::Gerex
