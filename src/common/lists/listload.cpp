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
    return Kind::Plain;   // no key, or a key of no kind: the field as it stands
}

// What the load writes into one column (cell = header - 1).
struct ColumnPlan {
    int cell = 0;
    QString field;       // trimmed tag; empty = the cell is emptied
    Kind kind = Kind::Plain;
    int sortCell = -1;   // the hidden sort column's cell, -1 when none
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

// One record converted: the row's own text and each cell the load writes, in
// the order it writes them.
struct RowTexts {
    QString text;
    std::vector<std::pair<int, QString>> cells;
};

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

// Converts the current record; nullopt when an amount does not read.
std::optional<RowTexts> convert(const std::vector<ColumnPlan> &plan, const db::Reader &reader) {
    RowTexts row;
    if (!plan.empty() && plan.front().fieldIndex >= 0)
        row.text = lists::valueText(reader.value(plan.front().fieldIndex));
    for (std::size_t n = 1; n < plan.size(); ++n) {
        const ColumnPlan &p = plan[n];
        if (p.field.isEmpty()) {
            row.cells.emplace_back(p.cell, QString());
            continue;
        }
        if (p.kind == Kind::Hidden)
            continue;   // written through its visible column
        const QVariant value = reader.value(p.fieldIndex);
        const bool null = value.isNull() || !value.isValid();
        switch (p.kind) {
        case Kind::Plain:
            row.cells.emplace_back(p.cell, lists::valueText(value));
            break;
        case Kind::Value: {
            Currency amount;
            if (!null && !lists::readAmount(value, amount)) {
                log::debug(zpCommon(), QStringLiteral("CarregaLVW_GERAL: %1 holds no amount").arg(p.field));
                return std::nullopt;
            }
            row.cells.emplace_back(p.cell, null ? QString() : text::trimBlanks(Tessun::FDNum(amount, 2)));
            if (p.sortCell >= 0)
                row.cells.emplace_back(p.sortCell, null ? QString() : lists::valueSortKey(amount, 4));
            break;
        }
        case Kind::Date: {
            const QString stored = lists::valueText(value);
            row.cells.emplace_back(p.cell, null ? QString() : Tessun::GData(stored));
            if (p.sortCell >= 0)
                row.cells.emplace_back(p.sortCell, stored);
            break;
        }
        case Kind::Hidden:
            break;
        }
    }
    return row;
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

    // Every record is read and converted before the list changes.
    std::vector<RowTexts> rows;
    try {
        std::vector<ColumnPlan> plan = planOf(list);
        db::Reader reader = Conn.query(strSQLGeral, values);
        bool bound = false;
        while (reader.next()) {
            if (!bound && !bindFields(plan, reader, !rewrite))
                return false;
            bound = true;
            std::optional<RowTexts> row = convert(plan, reader);
            if (!row)
                return false;
            rows.push_back(std::move(*row));
        }
    } catch (const Error &e) {
        log::debug(zpCommon(), QStringLiteral("CarregaLVW_GERAL: %1").arg(e.description()));
        return false;
    }
    QTreeWidgetItem *selected = rewrite ? list.selectedItem() : nullptr;
    if (rewrite && !selected && !rows.empty())
        return false;

    SortingPause pause(list);
    if (strAcciones.isEmpty())
        list.clearListItems();
    const bool check = blnCheckBox && list.checkboxes();
    QTreeWidgetItem *last = nullptr;
    for (const RowTexts &row : rows) {
        QTreeWidgetItem *item = rewrite ? selected : list.addListItem(row.text);
        for (const auto &[cell, text] : row.cells)
            list.setCellText(item, cell, text);
        if (show)
            list.setSelectedItem(item);
        if (check)
            list.setChecked(item, true);
        last = item;
    }
    pause.end();
    if (show && last)
        list.ensureVisible(last);
    return true;
}

void LVW_Lista_SaveSettings(ui::ReportListView &LVWlistass, const QString &strNomeForm) {
    if (LVWlistass.objectName().isEmpty())
        return;
    for (int h = 1; h <= LVWlistass.columnHeaderCount(); ++h) {
        if (!ui::saveSetting(strNomeForm, widthKey(LVWlistass, h), widthText(LVWlistass.columnWidthTwips(h))))
            log::debug(zpCommon(), QStringLiteral("LVW_Lista_SaveSettings: %1 not stored").arg(widthKey(LVWlistass, h)));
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
            log::debug(zpCommon(), QStringLiteral("LVW_Lista_GetSettings: column %1 skipped: %2")
                                     .arg(h)
                                     .arg(e.description()));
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
