/*
 * Drives a report list view: records of column definitions, loading rows from queries, hidden
 * sort-key cells, the current row (shown by a bold leftmost cell), and editing, removing and
 * copying rows. Callers run AssignColumns, then AssignFormats, then AssignFields (or AppendColumns
 * per column), and they hand over the list with setListView. m_Columns keeps the visible columns
 * first and the sort-key records after them, and each header's tag holds the position of the
 * record and cell it sorts by. Load runs a statement, emits RecordCount and one ActualRecord per
 * row, and LoadRow fills each row's cells. m_LastItemClicked marks the current row and is read
 * only through LastItemClicked, which checks that the row is still in the list. A load counter
 * lets an outer Load stop when a signal handler has started another.
 */
#include "listview/CListViewManager.h"

#include "common/text/dates.h"
#include "common/text/numbers.h"
#include "common/text/strings.h"
#include "common/ui/keyboard.h"
#include "platform/core/log.h"
#include "platform/db/connection.h"
#include "platform/error.h"
#include "platform/ui/color.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/listview.h"

#include <QAbstractItemModel>
#include <QKeyEvent>
#include <QLocale>
#include <QMetaType>
#include <QTreeWidgetItem>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace zp {

namespace {

// Prefix of the captions of the hidden sort-key records. AppendColumns finds a header's key by
// matching this prefix, the header number, "_" and the caption.
const QString kSortKeyPrefix = QStringLiteral("Valmor_ORD_");
// Ctrl+T as an ASCII control code: Key_T - Key_A + 1 = 20. onKeyPress selects every row on it.
constexpr int CharCtrlT = 20;

// Thrown when a caller's value cannot be read as the number a column or an index needs.
[[noreturn]] void typeMismatch() { throw Error(errors::TypeMismatch); }

// An invalid variant and a null variant both count as empty.
bool isEmptyValue(const QVariant &v) { return !v.isValid() || v.isNull(); }

// The numeric meta types, bool and Currency. sameValue uses this to choose between comparing
// numbers and comparing texts.
bool isNumberType(const QVariant &v) {
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::SChar:
    case QMetaType::Bool: return true;
    default: return v.metaType() == QMetaType::fromType<Currency>();
    }
}

// A value read as a number without regard to the regional settings (values
// from the database, numbers given in code); nothing when it is none.
std::optional<Currency> numberOf(const QVariant &v) {
    // Empty gives nothing, and callers such as LoadRow decide themselves whether that means 0.
    if (isEmptyValue(v))
        return std::nullopt;
    // A Currency passes through unchanged.
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>();
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        Currency c;
        // A double that tryFromDouble cannot turn into a Currency gives nothing.
        if (Currency::tryFromDouble(v.toDouble(), c))
            return c;
        return std::nullopt;
    }
    // true becomes -1 and false becomes 0.
    case QMetaType::Bool: return Currency(v.toBool() ? -1 : 0);
    default: break;
    }
    // The other integer types go through toLongLong. An Error thrown by fromInteger gives nothing.
    if (isNumberType(v)) {
        try {
            return Currency::fromInteger(v.toLongLong());
        } catch (const Error &) {
            return std::nullopt;
        }
    }
    // Anything else, texts included, is read by Currency::fromText after blanks are trimmed.
    bool ok = false;
    const Currency c = Currency::fromText(text::trimBlanks(v.toString()), &ok);
    if (ok)
        return c;
    return std::nullopt;
}

// A value given by a caller, texts read by the regional settings first.
std::optional<Currency> callerNumberOf(const QVariant &v) {
    // Only QString goes through the default QLocale first, so in a locale with a decimal comma
    // "1,5" reads as 1.5. When the locale cannot read the text, numberOf tries it.
    if (v.metaType().id() == QMetaType::QString) {
        const QString t = text::trimBlanks(v.toString());
        bool ok = false;
        const double d = QLocale().toDouble(t, &ok);
        Currency c;
        if (ok && Currency::tryFromDouble(d, c))
            return c;
    }
    return numberOf(v);
}

QString textOf(const QVariant &v) {
    if (isEmptyValue(v))
        return QString();
    // Dates use ISO forms, so the text sort of a date's key cell follows calendar order.
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().toText();
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return v.toString();
}

// GData of a date text; the stored form "yyyy-mm-dd" is turned round directly.
QString dateText(const QString &raw) {
    // Only ASCII digits at the fixed positions that form a valid calendar date take the short
    // path, giving dd-mm-yyyy. Every other text goes to GData.
    if (raw.size() == 10 && raw.at(4) == u'-' && raw.at(7) == u'-') {
        bool digits = true;
        for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
            digits = digits && raw.at(i).isDigit() && raw.at(i).unicode() < 128;
        const QStringView v(raw);
        if (digits && QDate(v.left(4).toInt(), v.mid(5, 2).toInt(), v.mid(8, 2).toInt()).isValid()) {
            QString out;
            out.reserve(10);
            out.append(v.mid(8, 2)).append(u'-').append(v.mid(5, 2)).append(u'-').append(v.left(4));
            return out;
        }
    }
    return Tessun::GData(raw);
}

// Values compared as a variant compares them: numbers by value, texts exactly,
// and the empty value equal to "" and to 0.
bool sameValue(const QVariant &a, const QVariant &b) {
    const bool ae = isEmptyValue(a), be = isEmptyValue(b);
    // When one side is empty: two empties are equal, a number is equal only when it reads as 0,
    // and any other value is equal only when its text is empty.
    if (ae || be) {
        const QVariant &other = ae ? b : a;
        if (isEmptyValue(other))
            return true;
        if (isNumberType(other))
            return numberOf(other) == Currency(0);
        return other.toString().isEmpty();
    }
    const bool an = isNumberType(a), bn = isNumberType(b);
    // If either side is a number, both are read by numberOf. A side that cannot be read makes them
    // unequal.
    if (an || bn) {
        const auto x = numberOf(a), y = numberOf(b);
        return x && y && *x == *y;
    }
    return textOf(a) == textOf(b);
}

// Keeps a value within 16 bits: 40000 or -40000 throws Overflow, and 32767 passes.
int toInt16(int value) {
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        throw Error(errors::Overflow);
    return value;
}

int variantToInt(const QVariant &v, bool *ok) {
    // An empty value counts as a readable 0.
    if (isEmptyValue(v)) {
        *ok = true;
        return 0;
    }
    const auto n = numberOf(v);
    if (!n) {
        *ok = false;
        return 0;
    }
    // Rounded by nearbyint in the current rounding mode, which by default rounds halves to even
    // (2.5 gives 2). Values outside int give ok false and 0.
    const double d = std::nearbyint(n->toDouble());
    *ok = d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max();
    return *ok ? int(d) : 0;
}

} // namespace

// The reader of a load, with the positions of the fields looked up once.
struct CListViewManager::RowSource {
    // A reference to the caller's reader, which must outlive this object.
    db::Reader &reader;
    QList<int> fields; // per field name, -1 when the row lacks it
    // Reader column of the id field, or -1 when the id field is empty or not in the row.
    int id = -1;

    // Columns are walked from last to first, so when two names match ignoring case, the first
    // column overwrites the later one in byName.
    RowSource(db::Reader &r, const QStringList &names, const QString &idField) : reader(r) {
        QHash<QString, int> byName;
        for (int i = r.columnCount() - 1; i >= 0; --i)
            byName.insert(r.columnName(i).toLower(), i);
        fields.reserve(names.size());
        for (const QString &name : names)
            fields << byName.value(name.toLower(), -1);
        id = idField.isEmpty() ? -1 : byName.value(idField.toLower(), -1);
    }
    // Texts of code columns already looked up in this load, per column.
    mutable QHash<int, QHash<QString, QString>> codeTexts;

    // An index without a matching column gives an invalid QVariant, which LoadRow handles as an
    // empty value.
    QVariant field(int k) const {
        if (k < 0 || k >= fields.size() || fields.at(k) < 0)
            return QVariant();
        return reader.value(fields.at(k));
    }
};

CListViewManager::CListViewManager(QObject *parent) : QObject(parent) {}

CListViewManager::~CListViewManager() {
    // Drops every connection from the list's signals to this manager before it goes away.
    if (m_mvListView)
        disconnect(m_mvListView, nullptr, this, nullptr);
}

// ---- helpers ---------------------------------------------------------------

bool CListViewManager::isRow(const QTreeWidgetItem *item) const {
    // Compares addresses only, so a row another hand deleted is never read.
    return item && m_mvListView && m_mvListView->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)) >= 0;
}

// 1-based row number. Null or a foreign item gives 0, because indexOfTopLevelItem returns -1.
int CListViewManager::rowNumber(const QTreeWidgetItem *item) const {
    if (!item || !m_mvListView)
        return 0;
    return m_mvListView->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)) + 1;
}

// The remembered current row, only while it is still a top-level row of the list. Otherwise null,
// so a removed row is never marked or read.
QTreeWidgetItem *CListViewManager::LastItemClicked() const {
    return isRow(m_LastItemClicked) ? m_LastItemClicked : nullptr;
}

// Unbolds the previous current row, then selects, bolds and records row. Needs m_mvListView to be
// set.
void CListViewManager::makeCurrent(QTreeWidgetItem *row) {
    if (QTreeWidgetItem *before = LastItemClicked())
        MarkCurrentItem(before, false);
    m_mvListView->setSelectedItem(row);
    MarkCurrentItem(row, true);
    m_LastItemClicked = row;
}

// Only the first "visible" field names count, one per in-use non-key record, so field i lines up
// with record i and a name past them gives -1.
int CListViewManager::columnOfField(const QString &field) const {
    const QString wanted = text::trimBlanks(field);
    const int visible = int(
        std::count_if(m_Columns.begin(), m_Columns.end(), [](const ColumnInfo &c) { return c.InUse && !c.IsSortKey; }));
    for (int i = 0; i < m_FieldNames.size() && i < visible; ++i)
        if (text::trimBlanks(m_FieldNames.at(i)).compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool CListViewManager::isIdField(const QString &field) const {
    // Trimmed and case-insensitive. With an empty m_IdField, a blank Field matches.
    return text::trimBlanks(field).compare(text::trimBlanks(m_IdField), Qt::CaseInsensitive) == 0;
}

// The tag of header column+1 is the position of the record the header sorts by, and that is also
// the cell that holds the key text. With three columns where the third is a number, AssignFormats
// tags header 3 "3", so keyCellOf(2) gives 3. Returns -1 for a missing header or a non-numeric
// tag.
int CListViewManager::keyCellOf(int column) const {
    if (!m_mvListView || column + 1 > m_mvListView->columnHeaderCount())
        return -1;
    bool ok = false;
    const int cell = m_mvListView->columnTag(column + 1).toInt(&ok);
    return ok ? cell : -1;
}

// ---- set-up ----------------------------------------------------------------

void CListViewManager::AssignColumns(const QVariantList &aColumns) {
    // aColumns holds caption, width, align triplets. The size check comes first, so an empty list
    // passes it and then throws SubscriptOutOfRange.
    if (aColumns.size() % 3 != 0) {
        ui::messageBox(QStringLiteral("Erro Na Definição das Colunas"), ui::mb::OKOnly);
        return;
    }
    if (aColumns.isEmpty())
        throw Error(errors::SubscriptOutOfRange);
    bool ok = false;
    // The first column must be ListLeft. An unreadable alignment throws TypeMismatch instead of
    // showing the message.
    if (variantToInt(aColumns.at(2), &ok) != ui::ListLeft || !ok) {
        if (!ok)
            typeMismatch();
        ui::messageBox(QStringLiteral("A Primeira Coluna do ListView Tem Que Ser Alinhada à Esquerda!"),
                       ui::mb::Exclamation, QStringLiteral("Atenção:"));
        return;
    }
    if (!m_mvListView)
        throw Error(errors::ObjectNotSet);
    // All records, headers and rows are cleared before the new columns are built, and the current
    // row is forgotten.
    m_Columns.clear();
    m_mvListView->clearColumnHeaders();
    m_mvListView->clearListItems();
    m_LastItemClicked = nullptr;
    for (int t = 0; t < aColumns.size(); t += 3) {
        ColumnInfo c;
        c.Caption = textOf(aColumns.at(t));
        c.Width = variantToInt(aColumns.at(t + 1), &ok);
        if (!ok)
            typeMismatch();
        c.Align = variantToInt(aColumns.at(t + 2), &ok);
        if (!ok)
            typeMismatch();
        // addColumnHeader returns the 1-based header number. Index and SourceIndex are the 0-based
        // cell, and the tag starts out pointing at the column itself.
        const int header = m_mvListView->addColumnHeader(c.Caption, c.Width, c.Align);
        c.Index = c.SourceIndex = header - 1;
        c.InUse = true;
        m_Columns << c;
        m_mvListView->setColumnTag(header, QString::number(c.Index));
    }
}

void CListViewManager::AssignFormats(const QVariantList &aFormats) {
    // One type, decimals, list triplet per record. A second call fails this check once key records
    // have been added, because they count in m_Columns.
    if (aFormats.size() % 3 != 0 || aFormats.size() / 3 != m_Columns.size()) {
        ui::messageBox(QStringLiteral("Erro Na Definição das Formatações!"), ui::mb::Critical);
        return;
    }
    bool ok = false;
    for (int j = 0; j < m_Columns.size(); ++j) {
        const int type = variantToInt(aFormats.at(3 * j), &ok);
        if (!ok)
            typeMismatch();
        // A type outside 0..5 keeps the record's previous type.
        if (type >= 0 && type <= 5)
            m_Columns[j].Type = type;
        m_Columns[j].DecimalPlaces = toInt16(variantToInt(aFormats.at(3 * j + 1), &ok));
        if (!ok)
            typeMismatch();
        m_Columns[j].DefValuesList = textOf(aFormats.at(3 * j + 2));
    }
    // Fixed before the loop, so the key records it appends are never visited themselves.
    const int before = int(m_Columns.size());
    for (int j = 0; j < before; ++j) {
        const ColumnInfo &visible = m_Columns.at(j);
        // Types 0 and 2 sort by their own cell text. Every other type gets a key record, and its
        // header is retagged to point at it.
        if (visible.IsSortKey || visible.Type == 0 || visible.Type == 2)
            continue;
        if (!m_mvListView || j + 1 > m_mvListView->columnHeaderCount())
            continue; // a record without a header has no key to point at
        // The last record is reused when it is not in use, otherwise a new one is appended. For
        // three columns with a number third, the key lands at 3 with caption "Valmor_ORD_3_" plus
        // the caption.
        if (m_Columns.last().InUse)
            m_Columns << ColumnInfo{};
        const int p = int(m_Columns.size()) - 1;
        m_mvListView->setColumnTag(j + 1, QString::number(p));
        ColumnInfo key;
        key.Caption = kSortKeyPrefix + QString::number(j + 1) + u'_' + m_Columns.at(j).Caption;
        key.SourceIndex = m_Columns.at(j).Index;
        key.Type = m_Columns.at(j).Type;
        key.DefValuesList = m_Columns.at(j).DefValuesList;
        key.IsSortKey = key.InUse = true;
        m_Columns[p] = key;
    }
}

// Field name k feeds cell k and record k, in the same order as the columns.
void CListViewManager::AssignFields(const QStringList &aFields) { m_FieldNames = aFields; }

void CListViewManager::setListView(ui::ReportListView *list) {
    if (m_mvListView)
        disconnect(m_mvListView, nullptr, this, nullptr);
    // Also drops the model-reset handler of the previous list.
    disconnect(m_resetConnection);
    m_mvListView = list;
    m_LastItemClicked = nullptr;
    if (!list)
        return;
    connect(list, &ui::ReportListView::columnClick, this, &CListViewManager::onColumnClick);
    connect(list, &ui::ReportListView::focusIn, this, &CListViewManager::onFocusIn);
    connect(list, &ui::ReportListView::itemCheck, this, &CListViewManager::onItemCheck);
    connect(list, &ui::ReportListView::itemClick, this, &CListViewManager::onItemClick);
    connect(list, &ui::ReportListView::keyPress, this, &CListViewManager::onKeyPress);
    connect(list, &ui::ReportListView::keyRelease, this, &CListViewManager::onKeyRelease);
    // A model reset deletes the rows, so the remembered current row is forgotten at once.
    m_resetConnection =
        connect(list->model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_LastItemClicked = nullptr; });
    list->setGridLines(true);
    list->setColumnsMovable(true);
    list->setFullRowSelect(true);
    // A MultiSelect set before the list came is applied. Otherwise it defaults to true and counts
    // as assigned.
    if (m_MultiSelectAssigned)
        list->setMultiSelect(m_MultiSelect);
    else
        setMultiSelect(true);
    list->setLabelEdit(false);
    list->setHideSelection(false);
}

void CListViewManager::setIdField(const QString &field) {
    // Once assigned, LoadRow keeps this value, even an empty one, and does not put "NumRegisto" in
    // its place.
    m_IdField = field;
    m_IdFieldAssigned = true;
}

void CListViewManager::setFirstSQL(const QString &sql, const QVariantList &values) {
    // The statement Load falls back to, with its bound values, when neither a new nor a previous
    // statement exists.
    m_FirstSQL = sql;
    m_firstValues = values;
}

void CListViewManager::setWithListViewEvents(bool on) {
    // Once assigned, ApplyEventsDefault no longer turns the event handling on.
    m_WithListViewEvents = on;
    m_WithListViewEventsAssigned = true;
}

void CListViewManager::setMultiSelect(bool on) {
    m_MultiSelect = on;
    m_MultiSelectAssigned = true;
    if (m_mvListView)
        m_mvListView->setMultiSelect(on);
}

void CListViewManager::ApplyEventsDefault() {
    // The event handlers treat an unassigned setting as on.
    if (!m_WithListViewEventsAssigned)
        m_WithListViewEvents = true;
}

QString CListViewManager::FormatNumberText(Currency value, int decimalPlaces, const QString &decimalSeparator) {
    // Currency holds ten-thousandths, so 4 places prints the raw units. Places are clamped to
    // 0..4, and an empty separator means ".".
    const int places = std::clamp(decimalPlaces, 0, 4);
    const QString separator = decimalSeparator.isEmpty() ? QStringLiteral(".") : decimalSeparator;
    const bool negative = value.isNegative();
    // The magnitude comes from unsigned negation, so the most negative raw value does not
    // overflow.
    const quint64 raw = negative ? quint64(0) - quint64(value.raw()) : quint64(value.raw());
    quint64 step = 1;
    for (int i = places; i < 4; ++i)
        step *= 10;
    quint64 units = raw / step;
    const quint64 rest = raw % step;
    // For raw 12345 with 2 places: step 100, units 123 and rest 45, giving "1.23". Raw 12350 gives
    // 124 because 123 is odd, while raw 12250 stays at 122.
    if (rest * 2 > step || (rest * 2 == step && (units & 1)))
        ++units; // half to even
    quint64 scale = 1;
    for (int i = 0; i < places; ++i)
        scale *= 10;
    // Digits written backwards into a small buffer: this runs for every
    // number cell and key of a load.
    char16_t fraction[4];
    quint64 rest2 = units % scale;
    for (int i = places - 1; i >= 0; --i, rest2 /= 10)
        fraction[i] = char16_t(u'0' + rest2 % 10);
    // 24 slots hold the 20 digits a quint64 can have.
    char16_t whole[24];
    int n = 0;
    quint64 integer = units / scale;
    do {
        whole[n++] = char16_t(u'0' + integer % 10);
        integer /= 10;
    } while (integer > 0);
    QString out;
    out.reserve(n + 2 + separator.size() + places);
    if (negative)
        out += u'-';
    while (n > 0)
        out += QChar(whole[--n]);
    if (places > 0) {
        out += separator;
        out.append(reinterpret_cast<const QChar *>(fraction), places);
    }
    return out;
}

QString CListViewManager::numberSortKey(Currency value) {
    // The number's text with 4 decimals, padded to 20 characters. 1.5 gives
    // "000000000000001.5000".
    QString digits = FormatNumberText(value, 4, QStringLiteral("."));
    if (value.isNegative())
        digits.remove(0, 1);                       // the magnitude's key, complemented below
    QString key = digits.rightJustified(20, u'0'); // as Zerar fills, never cutting
    if (!value.isNegative())
        return key;
    // Negatives complement each digit and get a leading '-', which sorts before '0'. -1.5 gives
    // "-999999999999998.4999" and -2 gives "-999999999999997.9999", so larger magnitudes sort
    // first as text.
    for (QChar &ch : key)
        if (ch.isDigit())
            ch = QChar(u'9' - (ch.unicode() - u'0'));
    return u'-' + key;
}

// ---- loading ---------------------------------------------------------------

void CListViewManager::Load(db::Connection &conn, QString &strSqlStatement, bool blnKeepPosition) {
    // Without values, the statement is remembered with an empty value list.
    runLoad(conn, strSqlStatement, nullptr, blnKeepPosition);
}

// The trimmed statement is written back into the caller's text.
void CListViewManager::Load(db::Connection &conn, QString &strSqlStatement, const QVariantList &values,
                            bool blnKeepPosition) {
    runLoad(conn, strSqlStatement, &values, blnKeepPosition);
}

void CListViewManager::Load(db::Connection &conn, const QString &strSqlStatement, const QVariantList &values,
                            bool blnKeepPosition) {
    // A copy, so the caller's constant text is left as it is.
    QString statement = strSqlStatement;
    runLoad(conn, statement, &values, blnKeepPosition);
}

void CListViewManager::runLoad(db::Connection &conn, QString &statement, const QVariantList *values,
                               bool keepPosition) {
    if (!m_mvListView)
        throw Error(errors::ObjectNotSet);
    QPointer<CListViewManager> self(this);
    // Guards that let the code notice when a handler destroys the manager or the list during the
    // load.
    QPointer<ui::ReportListView> list(m_mvListView);
    // The load's number. A Load started from a handler raises m_loadGeneration, and the outer load
    // then stops.
    const quint64 generation = ++m_loadGeneration;

    QTreeWidgetItem *selected = list->selectedItem();
    // The selected row's number is kept before the rows are cleared, for keepPosition.
    const int position = selected ? rowNumber(selected) : 1;
    list->clearListItems();
    list->setSorted(false);
    m_LastItemClicked = nullptr;

    statement = text::trimBlanks(statement);
    QString sql;
    QVariantList bound;
    // A given statement becomes the last one, and also the first one if none is set yet. An empty
    // statement reruns the last one, or else the first.
    if (!statement.isEmpty()) {
        if (text::trimBlanks(m_FirstSQL).isEmpty())
            setFirstSQL(statement, values ? *values : QVariantList());
        m_LastSQL = statement;
        m_lastValues = values ? *values : QVariantList();
        sql = statement;
        bound = m_lastValues;
    } else if (!m_LastSQL.isEmpty()) {
        sql = m_LastSQL;
        bound = m_lastValues;
    } else {
        sql = text::trimBlanks(m_FirstSQL);
        bound = m_firstValues;
    }
    // With nothing to run, the list stays empty and no RecordCount is emitted.
    if (sql.isEmpty())
        return;

    // A handler may run another Load, empty or destroy the list, or destroy
    // this manager: the outer Load then ends without touching anything.
    const auto overtaken = [&] { return !self || !list || m_loadGeneration != generation; };
    try {
        db::Reader reader = conn.query(sql, bound);
        // A statement without a row set reports 0 rows.
        if (!reader.hasRowSet()) {
            emit RecordCount(0);
            return;
        }
        // All rows are buffered first, so the count can be reported before any row is added.
        const int count = reader.bufferAll();
        emit RecordCount(count);
        if (overtaken())
            return;
        // Field positions are looked up once here for the whole load. The id field is "NumRegisto"
        // unless one was assigned.
        const RowSource source(reader, m_FieldNames, m_IdFieldAssigned ? m_IdField : QStringLiteral("NumRegisto"));
        int loaded = 0;
        while (reader.next()) {
            LoadRow(source, false);
            // When m_Cancel is set the loop stops without reporting that row. The flag is cleared
            // at the end of the load.
            if (m_Cancel)
                break;
            emit ActualRecord(++loaded);
            if (overtaken())
                return;
            // Fewer rows than were loaded means an ActualRecord handler removed rows, so the load
            // stops there.
            if (list->itemCount() < loaded) {
                m_LastItemClicked = nullptr;
                return; // rows taken away by the handler
            }
        }
        reader.close();
    } catch (const Error &e) {
        if (!self)
            return;
        // Database errors are shown as "number - description" and not passed on, but only while
        // the manager still exists.
        ui::messageBox(QStringLiteral("%1 - %2").arg(e.number()).arg(e.description()), ui::mb::Critical);
        return;
    } catch (const std::exception &e) {
        if (!self)
            return;
        // Any other exception is shown under the InvalidProcedureCall number.
        ui::messageBox(QStringLiteral("%1 - %2").arg(errors::InvalidProcedureCall).arg(QString::fromUtf8(e.what())),
                       ui::mb::Critical);
        return;
    }

    // Reselects the row at the old number, clamped to the new count. If row 7 was selected and the
    // reload gives 5 rows, row 5 is selected.
    if (keepPosition && list->itemCount() > 0) {
        if (QTreeWidgetItem *now = list->selectedItem())
            now->setSelected(false);
        list->setSelectedItem(list->listItem(std::min(position, list->itemCount())));
    }
    // The selected row becomes the current one and is bolded, and any other remembered row is
    // unbolded.
    if (list->itemCount() > 0) {
        QTreeWidgetItem *row = list->selectedItem();
        if (QTreeWidgetItem *last = LastItemClicked(); last && last != row)
            MarkCurrentItem(last, false);
        MarkCurrentItem(row, true);
        m_LastItemClicked = row;
    } else {
        m_LastItemClicked = nullptr;
    }
    // Puts back the plain captions, dropping any "(Asc.)" or "(Des.)" mark.
    SetColumnHeaderCaptions();
    if (m_Cancel)
        m_Cancel = false;
}

void CListViewManager::LoadRow(const RowSource &rs, bool blnUpdate) {
    if (!m_IdFieldAssigned)
        m_IdField = QStringLiteral("NumRegisto");
    ui::ReportListView *list = m_mvListView;
    // With no field names, no row is added.
    if (m_FieldNames.isEmpty())
        return;
    QTreeWidgetItem *item = nullptr;
    QTreeWidgetItem *added = nullptr; // filled before the list shows it
    if (blnUpdate) {
        // An update rewrites the selected row's cells in place and does nothing when no row is
        // selected.
        item = list->selectedItem();
        if (!item)
            return;
        list->clearSubItems(item);
    } else {
        // The new item stays outside the list until all its cells are written.
        item = added = list->createListItem(QString());
        list->setChecked(item, true);
        // The row's tag holds the id field's value, which GetColumnValue and RemoveItemID read
        // back.
        if (!m_IdField.isEmpty() && rs.id >= 0)
            ui::ReportListView::setItemTag(item, rs.reader.value(rs.id));
    }

    // Every cell's text first, then written from the last cell down, so the
    // row grows once.
    const int fields = int(m_FieldNames.size());
    // Also covers the key cells that follow the field cells.
    const int cellCount = std::max(fields, int(m_Columns.size()));
    QVarLengthArray<QString, 16> cells(cellCount);
    QVarLengthArray<bool, 16> write(cellCount);
    QVarLengthArray<std::optional<Currency>, 16> numbers(fields);
    // Cells marked false are never written, so a cell with neither a field nor a key keeps its
    // text.
    std::fill(write.begin(), write.end(), false);
    for (int k = 0; k < fields; ++k) {
        // A field past the records is treated as plain text.
        const int type = k < m_Columns.size() ? m_Columns.at(k).Type : 0;
        const QVariant value = rs.field(k);
        write[k] = true;
        switch (type) {
        case 1:
            // A null shows 0.00 and sorts as 0, as a null written to the cell does.
            numbers[k] = isEmptyValue(value) ? std::optional<Currency>(Currency(0)) : numberOf(value);
            // A value numberOf cannot read leaves an empty text in the cell.
            if (numbers[k])
                cells[k] = FormatNumberText(*numbers[k], m_Columns.at(k).DecimalPlaces, QStringLiteral("."));
            break;
        case 3: cells[k] = dateText(textOf(value)); break;
        // Texts of codes are cached per column for this load, so eselChave runs once per distinct
        // code. When it throws, the cell is empty and that empty text is cached too.
        case 4: {
            const QString code = textOf(value);
            QHash<QString, QString> &known = rs.codeTexts[k];
            if (const auto found = known.constFind(code); found != known.constEnd()) {
                cells[k] = *found;
                break;
            }
            try {
                cells[k] = Tessun::eselChave(code, m_Columns.at(k).DefValuesList);
            } catch (const Error &e) {
                log::debug(zpListView(), QStringLiteral("código sem texto: %1").arg(e.description()));
            }
            known.insert(code, cells[k]);
            break;
        }
        case 5:
            write[k] = false; // the cell stays as it is
            break;
        default: cells[k] = textOf(value); break;
        }
    }
    // Key records sit after the field cells. Each takes its text from the field of its
    // SourceIndex.
    for (int p = fields; p < m_Columns.size(); ++p) {
        const ColumnInfo &key = m_Columns.at(p);
        if (!key.IsSortKey)
            continue;
        write[p] = true;
        const int source = key.SourceIndex;
        if (key.Type == 1) {
            std::optional<Currency> n;
            // The number already read for the visible number column is reused. Otherwise the
            // source field is read again, with empty counting as 0.
            if (source >= 0 && source < fields && m_Columns.at(source).Type == 1) {
                n = numbers[source];
            } else {
                const QVariant value = rs.field(source);
                n = isEmptyValue(value) ? std::optional<Currency>(Currency(0)) : numberOf(value);
            }
            // An unreadable number gets a key of 20 zeros.
            cells[p] = n ? numberSortKey(*n) : QString(20, u'0');
        } else {
            // Other keys hold the raw value as text: an ISO date, or the code itself.
            cells[p] = textOf(rs.field(source));
        }
    }
    for (int c = cellCount - 1; c >= 0; --c)
        if (write[c])
            list->setCellText(item, c, cells[c]);
    if (added) {
        list->insertListItem(added);
        // The newly added row becomes the remembered current row. runLoad sets the bold mark after
        // the loop.
        m_LastItemClicked = added;
    }
}

void CListViewManager::loadFirstRow(db::Connection &conn, const QString &sql, const QVariantList &values, bool update) {
    // Only the first row of the result is used. An empty result changes nothing.
    db::Reader reader = conn.query(sql, values);
    if (reader.next()) {
        const RowSource source(reader, m_FieldNames, m_IdFieldAssigned ? m_IdField : QStringLiteral("NumRegisto"));
        LoadRow(source, update);
    }
    reader.close();
}

void CListViewManager::AddItem(db::Connection &connActiva, const QString &strSQL, const QVariantList &values) {
    if (!m_mvListView)
        throw Error(errors::ObjectNotSet);
    // The current row is unbolded first, because the new row becomes current.
    if (QTreeWidgetItem *current = LastItemClicked())
        MarkCurrentItem(current, false);
    loadFirstRow(connActiva, strSQL, values, false);
    ui::ReportListView *list = m_mvListView;
    if (list->itemCount() == 0) {
        m_LastItemClicked = nullptr;
    } else if (QTreeWidgetItem *current = LastItemClicked()) {
        // Multi-select is off while the new row is selected, so the new row becomes the only
        // selection. It is turned back on afterwards.
        if (m_MultiSelect)
            list->setMultiSelect(false);
        list->setSelectedItem(current);
        list->ensureVisible(current);
        MarkCurrentItem(list->selectedItem(), true);
        if (m_MultiSelect)
            list->setMultiSelect(true);
    }
    // Emitted even when the query gave no row, with the rows that are selected and current at that
    // point.
    emit ListItemClick(list->selectedItem(), LastItemClicked());
}

void CListViewManager::UpdateSelectedItem(db::Connection &connActiva, const QString &strSQL,
                                          const QVariantList &values) {
    if (!m_mvListView)
        throw Error(errors::ObjectNotSet);
    // Rewrites the selected row from the first row of the statement, then marks it as current.
    loadFirstRow(connActiva, strSQL, values, true);
    ui::ReportListView *list = m_mvListView;
    if (list->columnHeaderCount() == 0)
        return;
    QTreeWidgetItem *selected = list->selectedItem();
    if (!selected) {
        m_LastItemClicked = nullptr;
        return;
    }
    if (QTreeWidgetItem *before = LastItemClicked(); before && before != selected)
        MarkCurrentItem(before, false);
    MarkCurrentItem(selected, true);
    m_LastItemClicked = selected;
}

// ---- sorting and the current row -------------------------------------------

void CListViewManager::lvwColumnClick(int ColumnHeader, bool SetOrder, int SortOrder) {
    if (!m_mvListView)
        throw Error(errors::ObjectNotSet);
    ui::ReportListView *list = m_mvListView;
    // Plain captions first, so only the sorted header carries the order mark.
    SetColumnHeaderCaptions();
    if (list->itemCount() == 0)
        return;
    bool ok = false;
    // The tag is the cell to sort by: the key cell for types with a key, otherwise the column's
    // own cell.
    int k = list->columnTag(ColumnHeader).toInt(&ok); // throws for a header the list lacks
    if (!ok || k < std::numeric_limits<qint16>::min() || k > std::numeric_limits<qint16>::max())
        typeMismatch();
    if (ColumnHeader - 1 >= m_Columns.size())
        throw Error(errors::SubscriptOutOfRange);
    // Code columns sort by their shown text, not by their key.
    if (m_Columns.at(ColumnHeader - 1).Type == 4)
        k = ColumnHeader - 1;
    // SetOrder flips between 0 (ascending) and 1 (descending). Otherwise SortOrder is used after
    // the 16-bit check.
    m_LastSortOrder = SetOrder ? 1 - m_LastSortOrder : toInt16(SortOrder);
    const bool ascending = m_LastSortOrder == 0;
    list->setSorted(false);
    list->setSortOrder(ascending ? 0 : 1);
    list->setSortKey(k);
    list->setSorted(true);
    list->setColumnCaption(ColumnHeader, m_Columns.at(ColumnHeader - 1).Caption +
                                             (ascending ? QStringLiteral(" (Asc.)") : QStringLiteral(" (Des.)")));
    if (QTreeWidgetItem *selected = list->selectedItem())
        list->ensureVisible(selected);
}

void CListViewManager::SetColumnHeaderCaptions() {
    if (!m_mvListView)
        return;
    // Only headers that have a record get their plain caption back.
    const int n = std::min<int>(m_mvListView->columnHeaderCount(), int(m_Columns.size()));
    for (int h = 1; h <= n; ++h)
        m_mvListView->setColumnCaption(h, m_Columns.at(h - 1).Caption);
}

void CListViewManager::OrderByField(const QString &FieldName, int Order) {
    // Names are compared lower-cased and trimmed. Field i is header i+1, and an unknown name does
    // nothing.
    const QString wanted = text::trimBlanks(FieldName.toLower());
    for (int i = 0; i < m_FieldNames.size(); ++i) {
        if (text::trimBlanks(m_FieldNames.at(i).toLower()) == wanted) {
            lvwColumnClick(i + 1, false, Order);
            return;
        }
    }
}

void CListViewManager::lvwItemClick(QTreeWidgetItem *lvwItem, bool FromItemCheck) {
    // Items that are no longer rows of the list are ignored.
    if (!lvwItem || !isRow(lvwItem))
        return;
    QTreeWidgetItem *previous = LastItemClicked();
    // ListItemClick fires only when the row changes. Its handler may destroy the manager, remove
    // the row or change the current row, so the current row is read again afterwards.
    if (lvwItem != previous) {
        QPointer<CListViewManager> self(this);
        emit ListItemClick(lvwItem, previous);
        if (!self || !isRow(lvwItem))
            return;
        previous = LastItemClicked();
    }
    MarkCurrentItem(previous, false);
    // A checkbox tick drops the previous row's selection, so only the ticked row stays selected.
    if (FromItemCheck && previous)
        previous->setSelected(false);
    MarkCurrentItem(lvwItem, true);
    m_LastItemClicked = lvwItem;
    m_mvListView->setSelectedItem(lvwItem);
}

void CListViewManager::MarkCurrentItem(QTreeWidgetItem *row, bool on) {
    // Does nothing for null, for an empty list and for items that are not rows.
    if (!row || !m_mvListView || m_mvListView->itemCount() == 0 || !isRow(row))
        return;
    ui::ReportListView *list = m_mvListView;
    const int n = list->columnHeaderCount();
    // The bold cell is the one shown leftmost, which follows column dragging. Turning the mark off
    // uses 0, which matches no header, so every bold cell is cleared.
    const int leftmost = on ? list->columnAtPosition(1) : 0;
    for (int h = 1; h <= n; ++h) {
        const bool bold = h == leftmost;
        // Only cells that are bold or about to become bold are touched.
        if (bold || ui::ReportListView::cellBold(row, h - 1))
            ui::ReportListView::setCellBold(row, h - 1, bold);
    }
}

// ItemIndex is 1-based and clamped to the last row. A value of 0 or less, or an unreadable one,
// keeps the current selection and still marks it, shows it and emits ListItemClick.
void CListViewManager::SetSelectedItem(const QVariant &ItemIndex) {
    if (!m_mvListView)
        return;
    ui::ReportListView *list = m_mvListView;
    if (list->itemCount() == 0) {
        m_LastItemClicked = nullptr;
        return;
    }
    if (m_MultiSelect)
        list->setMultiSelect(false);
    if (QTreeWidgetItem *current = LastItemClicked())
        MarkCurrentItem(current, false);
    bool ok = false;
    const int index = variantToInt(ItemIndex, &ok);
    if (ok && index > 0)
        list->setSelectedItem(list->listItem(std::min(index, list->itemCount())));
    QTreeWidgetItem *selected = list->selectedItem();
    list->ensureVisible(selected);
    m_LastItemClicked = selected;
    MarkCurrentItem(selected, true);
    QPointer<CListViewManager> self(this);
    QPointer<ui::ReportListView> guard(list);
    // The previous row is given as null. Multi-select comes back on only if the manager and the
    // list both survived the handler.
    emit ListItemClick(selected, nullptr);
    if (self && guard && m_MultiSelect)
        guard->setMultiSelect(true);
}

// ---- handlers of the list's events -----------------------------------------

void CListViewManager::onColumnClick(int header) {
    ApplyEventsDefault();
    // Sorting by click needs both the event handling and m_AllowSorting.
    if (!m_WithListViewEvents || !m_AllowSorting)
        return;
    try {
        // Errors are logged, so a bad header only skips the sort and nothing is thrown out of the
        // slot.
        lvwColumnClick(header, true, 0);
    } catch (const Error &e) {
        log::warning(zpListView(),
                     QStringLiteral("Ordenação pela coluna %1 ignorada: %2").arg(header).arg(e.description()));
    }
}

void CListViewManager::onFocusIn() {
    if (!m_mvListView || m_mvListView->itemCount() == 0)
        return;
    if (QTreeWidgetItem *selected = m_mvListView->selectedItem())
        selected->setSelected(true);
}

void CListViewManager::onItemCheck(QTreeWidgetItem *item) {
    ApplyEventsDefault();
    // A tick goes through lvwItemClick with FromItemCheck true, which clears the previous row's
    // selection.
    if (m_WithListViewEvents)
        lvwItemClick(item, true);
}

void CListViewManager::onItemClick(QTreeWidgetItem *item) {
    ApplyEventsDefault();
    if (m_WithListViewEvents)
        lvwItemClick(item, false);
}

void CListViewManager::onKeyPress(QKeyEvent *event) {
    ApplyEventsDefault();
    if (!m_WithListViewEvents)
        return;
    // An unassigned MultiSelect counts as on here.
    if (!m_MultiSelectAssigned)
        m_MultiSelect = true;
    int code = ui::keyAsciiOf(event);
    // Ctrl plus a letter is mapped to its control code, so Ctrl+T gives 20.
    if ((event->modifiers() & Qt::ControlModifier) && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
        code = event->key() - Qt::Key_A + 1;
    if (code != CharCtrlT || !m_MultiSelect || !m_mvListView || m_mvListView->itemCount() == 0)
        return;
    const int rows = m_mvListView->itemCount();
    // Ctrl+T selects every row.
    for (int r = 1; r <= rows; ++r)
        if (QTreeWidgetItem *item = m_mvListView->listItem(r))
            item->setSelected(true);
}

void CListViewManager::onKeyRelease(QKeyEvent *event) {
    ApplyEventsDefault();
    // Fires once per Delete key release. Auto-repeated releases are ignored.
    if (m_WithListViewEvents && event->key() == Qt::Key_Delete && !event->isAutoRepeat())
        emit KeyDelete();
}

// ---- column layout and row queries -----------------------------------------

void CListViewManager::AppendColumns(const QString &ColumnCaption, int ColumnWidth, int ColumnAlign, int ColumnType,
                                     int DecimalPlaces, const QString &DefValuesList, const QString &FieldName) {
    if (!m_mvListView)
        throw Error(errors::ObjectNotSet);
    ui::ReportListView *list = m_mvListView;
    SetColumnHeaderCaptions();
    // The field name goes into a trailing empty name slot, or a new slot is added for it.
    if (!FieldName.isEmpty()) {
        if (m_FieldNames.isEmpty() || !m_FieldNames.last().isEmpty())
            m_FieldNames << QString();
        m_FieldNames.last() = FieldName;
    }
    // Records not in use are dropped, and the rest are split into visible columns and keys.
    QList<ColumnInfo> visible, keys;
    for (const ColumnInfo &c : std::as_const(m_Columns)) {
        if (!c.InUse)
            continue;
        (c.IsSortKey ? keys : visible) << c;
    }
    ColumnInfo column;
    column.Caption = ColumnCaption;
    // The new column's cell is the next one after the visible columns.
    column.Index = column.SourceIndex = int(visible.size());
    column.Type = ColumnType;
    column.DecimalPlaces = toInt16(DecimalPlaces);
    column.DefValuesList = DefValuesList;
    column.FieldName = FieldName;
    column.Width = ColumnWidth;
    column.Align = ColumnAlign;
    column.InUse = true;
    std::optional<ColumnInfo> key;
    // Non-text types get a key, whose caption carries the header number addColumnHeader is about
    // to give.
    if (ColumnType != 0 && ColumnType != 2) {
        ColumnInfo k = column;
        k.Caption = kSortKeyPrefix + QString::number(list->columnHeaderCount() + 1) + u'_' + ColumnCaption;
        k.Index = int(keys.size());
        k.SourceIndex = column.Index;
        k.Width = 0;
        k.IsSortKey = true;
        key = k;
    }
    list->addColumnHeader(ColumnCaption, ColumnWidth, ColumnAlign);
    visible << column;
    if (key)
        keys << *key;
    // Visible records come first, then keys, so key j sits at position visible.size() + j.
    m_Columns = visible + keys;
    // Every header's tag is recomputed. It points at the record whose caption matches the prefix,
    // the header number and the header's caption, or else at cell h-1. The captions were made
    // plain at the start, so no order mark spoils the match.
    for (int h = 1; h <= list->columnHeaderCount(); ++h) {
        int tag = h - 1;
        const QString caption = kSortKeyPrefix + QString::number(h) + u'_' + list->columnCaption(h);
        for (int j = 0; j < m_Columns.size(); ++j)
            if (m_Columns.at(j).Caption == caption)
                tag = j;
        list->setColumnTag(h, QString::number(tag));
    }
}

void CListViewManager::SetColumnOrder(const QString &FieldName, int NewPos) {
    if (!m_mvListView)
        return;
    // Names are compared upper-cased. Only FieldName is trimmed.
    const QString wanted = text::trimBlanks(FieldName).toUpper();
    int found = -1;
    for (int j = 0; j < m_FieldNames.size(); ++j)
        if (m_FieldNames.at(j).toUpper() == wanted) {
            found = j;
            break;
        }
    if (found < 0 || found + 1 > m_mvListView->columnHeaderCount())
        return;
    // A positive NewPos moves the header to that display position, and -1 moves it back to its
    // record's place. Any other value only redoes the mark.
    if (NewPos > 0)
        m_mvListView->setColumnPosition(found + 1, NewPos);
    else if (NewPos == -1 && found < m_Columns.size())
        m_mvListView->setColumnPosition(found + 1, m_Columns.at(found).Index + 1);
    // The leftmost header may have changed, so the bold cell is set again.
    MarkCurrentItem(m_mvListView->selectedItem(), true);
    m_mvListView->viewport()->update();
}

void CListViewManager::SetColumnVisible(const QString &FieldName, bool Value) {
    if (!m_mvListView)
        return;
    const QString wanted = FieldName.toUpper();
    for (int i = 0; i < m_FieldNames.size(); ++i) {
        if (m_FieldNames.at(i).toUpper() != wanted)
            continue;
        if (i + 1 > m_mvListView->columnHeaderCount() || i >= m_Columns.size())
            return;
        // A column is hidden with width 0 and shown again with its record's width. Only the first
        // matching name counts.
        m_mvListView->setColumnWidthTwips(i + 1, Value ? m_Columns.at(i).Width : 0);
        m_mvListView->viewport()->update();
        return;
    }
}

int CListViewManager::GetCheckedCount() const {
    // Gives 0 when the list shows no checkboxes.
    if (!m_mvListView || m_mvListView->itemCount() == 0 || !m_mvListView->checkboxes())
        return 0;
    int count = 0;
    for (int r = 1; r <= m_mvListView->itemCount(); ++r)
        if (ui::ReportListView::isChecked(m_mvListView->listItem(r)))
            ++count;
    return count;
}

int CListViewManager::GetSelectedCount() const {
    if (!m_mvListView || m_mvListView->itemCount() == 0)
        return 0;
    return m_mvListView->selectedCount();
}

int CListViewManager::FindItem(const QString &FieldName, const QVariant &Value, const QVariant &InicialIndex) {
    if (!m_mvListView || m_mvListView->itemCount() == 0)
        return -1;
    const int rows = m_mvListView->itemCount();
    bool ok = false;
    // An empty start counts as 0. Index 0 reads the selected row, and a negative start is set to 0
    // by findRow through the reference.
    int i = variantToInt(InicialIndex, &ok);
    if (!ok)
        typeMismatch();
    for (; i <= rows; ++i) {
        // Compares with sameValue, so an empty Value matches "" and 0. Returns the first matching
        // index, or -1.
        if (sameValue(Value, GetColumnValue(FieldName, i)))
            return i;
    }
    return -1;
}

void CListViewManager::ChangeItemColor(qint32 Color, int &ItemIndex) {
    if (!m_mvListView || m_mvListView->itemCount() == 0)
        return;
    ui::ReportListView *list = m_mvListView;
    // 0 or a number past the last row means the selected row, and a negative number means row 1.
    // The row used is written back into ItemIndex.
    if (ItemIndex == 0 || ItemIndex > list->itemCount())
        ItemIndex = rowNumber(list->selectedItem());
    else if (ItemIndex < 0)
        ItemIndex = 1;
    QTreeWidgetItem *row = list->listItem(ItemIndex);
    if (!row)
        return;
    const QColor colour = ui::toQColor(Color);
    // Cell 0 and each sub-item cell get the colour.
    ui::ReportListView::setCellForeColor(row, 0, colour);
    const int subItems = ui::ReportListView::subItemCount(row);
    for (int k = 1; k <= subItems; ++k)
        ui::ReportListView::setCellForeColor(row, k, colour);
}

// Lets callers pass a temporary index.
void CListViewManager::ChangeItemColor(qint32 Color, int &&ItemIndex) { ChangeItemColor(Color, ItemIndex); }

// ---- cell access and row editing -------------------------------------------

QTreeWidgetItem *CListViewManager::findRow(int &ItemIndex) const {
    if (!m_mvListView || m_mvListView->itemCount() == 0)
        return nullptr;
    // A negative index becomes 0 in the caller's variable. 0 means the selected row, and past the
    // last row gives null.
    if (ItemIndex < 0)
        ItemIndex = 0;
    if (ItemIndex > m_mvListView->itemCount())
        return nullptr;
    return ItemIndex == 0 ? m_mvListView->selectedItem() : m_mvListView->listItem(ItemIndex);
}

QVariant CListViewManager::GetColumnValue(const QString &Field, int &ItemIndex) {
    QTreeWidgetItem *row = findRow(ItemIndex);
    if (!row)
        return QVariant();
    // The id field is read from the row's tag, not from a cell.
    if (isIdField(Field))
        return ui::ReportListView::itemTag(row);
    const int i = columnOfField(Field);
    if (i < 0)
        return QVariant();
    const ColumnInfo &c = m_Columns.at(i);
    switch (c.Type) {
    case 0:
    case 2: return ui::ReportListView::cellText(row, c.Index);
    // The shown text is turned back into a Currency by Texto_Para_Valor_cur.
    case 1:
        return QVariant::fromValue(MainMod::Texto_Para_Valor_cur(ui::ReportListView::cellText(row, c.Index),
                                                                 QStringLiteral(","), QStringLiteral(".")));
    case 3:
    case 4:
    // These types return the key cell, which holds the stored value (an ISO date, a code) and not
    // the shown text. Without a key cell the result is empty.
    case 5: {
        const int cell = keyCellOf(i);
        return cell < 0 ? QVariant() : QVariant(ui::ReportListView::cellText(row, cell));
    }
    default: return QVariant();
    }
}

QVariant CListViewManager::GetColumnValue(const QString &Field, int &&ItemIndex) {
    return GetColumnValue(Field, ItemIndex);
}

void CListViewManager::SetColumnValue(const QString &Field, QVariant &Value, int &ItemIndex) {
    QTreeWidgetItem *row = findRow(ItemIndex);
    if (!row)
        return;
    if (isIdField(Field)) {
        ui::ReportListView::setItemTag(row, Value);
        return;
    }
    const int i = columnOfField(Field);
    if (i < 0)
        return;
    const ColumnInfo &c = m_Columns.at(i);
    // An empty value becomes 0 for number columns and "" for the rest, and is written back to the
    // caller.
    if (isEmptyValue(Value))
        Value = c.Type == 1 ? QVariant(0) : QVariant(QString());
    ui::ReportListView *list = m_mvListView;
    const QString text = textOf(Value);
    const int keyCell = keyCellOf(i);
    switch (c.Type) {
    case 0:
    case 2: list->setCellText(row, c.Index, text); break;
    case 1: {
        // Texts are read by the regional settings first. A value that cannot be read throws
        // TypeMismatch before any cell changes.
        const auto amount = callerNumberOf(Value);
        if (!amount)
            typeMismatch();
        list->setCellText(row, c.Index, FormatNumberText(*amount, c.DecimalPlaces, QStringLiteral(".")));
        if (keyCell >= 0)
            list->setCellText(row, keyCell, numberSortKey(*amount));
        break;
    }
    case 3:
        // The cell shows the dd-mm-yyyy form, and the key keeps the given text.
        list->setCellText(row, c.Index, dateText(text));
        if (keyCell >= 0)
            list->setCellText(row, keyCell, text);
        break;
    case 4: {
        // An empty code shows an empty text, and eselChave is not called.
        const QString shown = text.isEmpty() ? QString() : Tessun::eselChave(text, c.DefValuesList);
        list->setCellText(row, c.Index, shown);
        if (keyCell >= 0)
            list->setCellText(row, keyCell, text);
        break;
    }
    case 5:
        // Type 5 writes only its key cell.
        if (keyCell >= 0)
            list->setCellText(row, keyCell, text);
        break;
    default: break;
    }
}

void CListViewManager::SetColumnValue(const QString &Field, QVariant &Value, int &&ItemIndex) {
    SetColumnValue(Field, Value, ItemIndex);
}

void CListViewManager::SetColumnValue(const QString &Field, const QVariant &Value, int &ItemIndex) {
    // A copy, so the caller's value is not changed when an empty value is set to 0 or "".
    QVariant copy = Value;
    SetColumnValue(Field, copy, ItemIndex);
}

void CListViewManager::SetColumnValue(const QString &Field, const QVariant &Value, int &&ItemIndex) {
    QVariant copy = Value;
    SetColumnValue(Field, copy, ItemIndex);
}

int CListViewManager::AddNewItem(int ItemIndex) {
    if (!m_mvListView)
        throw Error(errors::ObjectNotSet);
    QPointer<ui::ReportListView> list(m_mvListView);
    // The last record's position. Each new row gets an empty text in that cell.
    const int n = int(m_Columns.size()) - 1;
    if (m_MultiSelect)
        list->setMultiSelect(false);
    // Sorting is switched off so the new row stays where it was put.
    list->setSorted(false);
    int result = 0;
    const auto blank = [&](QTreeWidgetItem *item) {
        list->setChecked(item, true);
        if (n > 0)
            list->setCellText(item, n, QString());
    };
    if (ItemIndex > 0 && list->itemCount() > 0) {
        // The whole row goes in at p, so tags, ticks and colours stay with their texts.
        const int p = std::min(ItemIndex, list->itemCount());
        blank(list->addListItem(QString(), QString(), p));
        QPointer<CListViewManager> self(this);
        SetSelectedItem(p);
        if (!self || !list)
            return 0;
    } else {
        QTreeWidgetItem *item = list->addListItem(QString());
        list->setSelectedItem(item);
        blank(item);
        list->ensureVisible(item);
        makeCurrent(item);
        // An appended row returns its number, which is the new row count.
        result = list->itemCount();
    }
    if (m_MultiSelect)
        list->setMultiSelect(true);
    return result;
}

void CListViewManager::RemoveItemIndex(int ItemIndex) {
    if (!m_mvListView)
        return;
    ui::ReportListView *list = m_mvListView;
    if (list->itemCount() == 0 || ItemIndex < 0 || ItemIndex > list->itemCount())
        return;
    // 0 means the selected row. With nothing selected, nothing is removed.
    const int p = ItemIndex == 0 ? rowNumber(list->selectedItem()) : ItemIndex;
    if (p <= 0)
        return;
    if (list->listItem(p) == m_LastItemClicked)
        m_LastItemClicked = nullptr;
    list->removeListItem(p);
    // The row now at the same number, or the last row, becomes current. Removing row 5 of 5 makes
    // row 4 current.
    if (list->itemCount() > 0)
        makeCurrent(list->listItem(std::min(p, list->itemCount())));
    else
        m_LastItemClicked = nullptr;
}

void CListViewManager::RemoveMarkedItems(const QString &MarkChar) {
    if (!m_mvListView)
        return;
    ui::ReportListView *list = m_mvListView;
    if (list->itemCount() == 0)
        return;
    QTreeWidgetItem *selected = list->selectedItem();
    const int p = selected ? rowNumber(selected) : 1;
    if (selected) {
        MarkCurrentItem(selected, false);
        selected->setSelected(false);
    }
    // Rows go from the bottom up, so the numbers of rows still to be checked do not shift.
    for (int r = list->itemCount(); r >= 1; --r) {
        const QVariant tag = ui::ReportListView::itemTag(list->listItem(r));
        // A row is marked when its tag is a QString equal to MarkChar. Rows without a tag count as
        // marked only for an empty MarkChar.
        const bool marked = !tag.isValid() ? MarkChar.isEmpty()
                                           : tag.metaType().id() == QMetaType::QString && tag.toString() == MarkChar;
        if (!marked)
            continue;
        if (list->listItem(r) == m_LastItemClicked)
            m_LastItemClicked = nullptr;
        list->removeListItem(r);
    }
    if (list->itemCount() == 0)
        m_LastItemClicked = nullptr;
    else
        makeCurrent(list->listItem(std::min(p, list->itemCount())));
}

void CListViewManager::RemoveItemID(qint32 IdNumber) {
    if (!m_mvListView)
        return;
    ui::ReportListView *list = m_mvListView;
    const int rows = list->itemCount();
    for (int r = 1; r <= rows; ++r) {
        const QVariant tag = ui::ReportListView::itemTag(list->listItem(r));
        bool ok = true;
        int id = 0;
        // An empty tag reads as 0, so IdNumber 0 matches untagged rows. A blank text tag never
        // matches.
        if (tag.isValid() && !tag.isNull()) {
            if (tag.metaType().id() == QMetaType::QString && text::trimBlanks(tag.toString()).isEmpty())
                ok = false;
            else
                id = variantToInt(tag, &ok);
        }
        if (!ok || id != IdNumber)
            continue;
        if (list->listItem(r) == m_LastItemClicked)
            m_LastItemClicked = nullptr;
        list->removeListItem(r);
        // Only the first matching row is removed, and the row that takes its number becomes
        // current.
        if (list->itemCount() > 0)
            makeCurrent(list->listItem(std::min(r, list->itemCount())));
        else
            m_LastItemClicked = nullptr;
        return;
    }
}

// ---- cloning and copying ---------------------------------------------------

void CListViewManager::CloneMe(std::unique_ptr<CListViewManager> &classListViewManager,
                               ui::ReportListView &DestinListView, bool CopyItems) {
    // A fresh manager replaces whatever the pointer held. The destination list is emptied of rows
    // and headers.
    classListViewManager = std::make_unique<CListViewManager>();
    CListViewManager &clone = *classListViewManager;
    DestinListView.clearListItems();
    DestinListView.clearColumnHeaders();
    clone.setListView(&DestinListView);
    clone.setAllowSorting(m_AllowSorting);
    clone.setFirstSQL(m_FirstSQL, m_firstValues);
    clone.setIdField(m_IdField);
    clone.setMultiSelect(m_MultiSelect);
    clone.setParentForm(m_ParentForm);
    // An unassigned setting is cloned as on.
    clone.setWithListViewEvents(m_WithListViewEventsAssigned ? m_WithListViewEvents : true);
    // Only visible columns are added again through AppendColumns, which rebuilds the keys and the
    // header tags.
    for (int i = 0; i < m_Columns.size(); ++i) {
        const ColumnInfo &c = m_Columns.at(i);
        if (c.IsSortKey || !c.InUse)
            continue;
        clone.AppendColumns(c.Caption, c.Width, c.Align, c.Type, c.DecimalPlaces, c.DefValuesList,
                            i < m_FieldNames.size() ? m_FieldNames.at(i) : QString());
    }
    if (!CopyItems || !m_mvListView || m_mvListView->itemCount() == 0)
        return;
    // Only the cell texts are copied: cell 0 and each sub-item.
    for (int r = 1; r <= m_mvListView->itemCount(); ++r) {
        QTreeWidgetItem *source = m_mvListView->listItem(r);
        QTreeWidgetItem *copy = DestinListView.addListItem(ui::ReportListView::cellText(source, 0));
        const int subItems = ui::ReportListView::subItemCount(source);
        for (int k = 1; k <= subItems; ++k)
            DestinListView.setCellText(copy, k, ui::ReportListView::cellText(source, k));
    }
    // The clone selects the same row number as this list's current row.
    if (QTreeWidgetItem *current = LastItemClicked())
        clone.SetSelectedItem(rowNumber(current));
}

void CListViewManager::CopyItem(int ItemIndex, ui::ReportListView &DestinListView, int ToPosition) {
    if (!m_mvListView || ItemIndex <= 0 || ItemIndex > m_mvListView->itemCount())
        return;
    QTreeWidgetItem *source = m_mvListView->listItem(ItemIndex);
    // A position outside 1..count passes 0 to addListItem. Only the texts of the cells are copied.
    const int before = ToPosition > 0 && ToPosition <= DestinListView.itemCount() ? ToPosition : 0;
    QTreeWidgetItem *copy = DestinListView.addListItem(ui::ReportListView::cellText(source, 0), QString(), before);
    const int subItems = ui::ReportListView::subItemCount(source);
    for (int k = 1; k <= subItems; ++k)
        DestinListView.setCellText(copy, k, ui::ReportListView::cellText(source, k));
}

} // namespace zp
