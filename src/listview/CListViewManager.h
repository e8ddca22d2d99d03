#pragma once
// Binds one report list to the rows of SQL queries: typed columns, a hidden
// sort key per numeric, date, code or hidden column, the row id in each item's
// tag, the current row in bold, and cell access by field name.
//
// Invariants a change must keep:
// - `m_Columns` holds the visible columns first, in header order (header h is
//   record h-1), then the sort-key records; in every row the key of record p
//   is sub-item p. `m_FieldNames` names one field per visible column.
// - The tag of a header is the sub-item its column sorts by: its sort-key
//   record's position when it has one, else its own index.
// - Events are signals delivered synchronously inside the operation; a
//   handler may change the manager (set Cancel) or the list. After every
//   emit the operation checks that its list and rows still stand.
// - Statements are the caller's constant SQL; values go in bound ("?").
//   A rerun of LastSQL or FirstSQL binds the values given with it.

#include "common/text/currency.h"
#include "platform/ui/listview.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>

class QKeyEvent;
class QTreeWidgetItem;

namespace zp::db {
class Connection;
class Reader;
} // namespace zp::db

namespace zp {

class CListViewManager : public QObject {
    Q_OBJECT
public:
    // One record per column (visible) or per sort key.
    struct ColumnInfo {
        QString Caption;
        int Index = 0;
        int Type = 0; // 0 text, 1 number, 2 text, 3 date, 4 code, 5 hidden
        int DecimalPlaces = 0;
        int SourceIndex = 0;
        QString DefValuesList; // key:text list of a code column
        bool IsSortKey = false;
        bool InUse = false;
        int Width = 0; // twips
        QString FieldName;
        int Align = 0;
    };

    explicit CListViewManager(QObject *parent = nullptr);
    ~CListViewManager() override;

    // ---- set-up (arguments in triplets) --------------------------------
    // caption, width (twips), alignment per visible column. Shows "Erro Na
    // Definição das Colunas" or the left-alignment warning and changes
    // nothing when the arguments are wrong.
    void AssignColumns(const QVariantList &aColumns);
    // type, decimals, key:text list per record of m_Columns; adds the sort keys.
    void AssignFormats(const QVariantList &aFormats);
    void AssignFields(const QStringList &aFields);

    // ---- loading (statements are constant SQL; values are bound) -------
    // Replaces every row by the statement's rows, run once. The statement is
    // trimmed in place; an empty one reruns LastSQL (else FirstSQL) with the
    // values kept with it.
    void Load(db::Connection &connConnection, QString &strSqlStatement, bool blnKeepPosition = true);
    void Load(db::Connection &connConnection, QString &strSqlStatement, const QVariantList &values,
              bool blnKeepPosition = true);
    void Load(db::Connection &connConnection, const QString &strSqlStatement = QString(),
              const QVariantList &values = {}, bool blnKeepPosition = true);
    // Appends the first row of the statement as the new current row. Throws
    // db::DatabaseError when the statement fails.
    void AddItem(db::Connection &connActiva, const QString &strSQL, const QVariantList &values = {});
    // Rewrites the selected row from the first row of the statement. Throws
    // db::DatabaseError when the statement fails.
    void UpdateSelectedItem(db::Connection &connActiva, const QString &strSQL, const QVariantList &values = {});

    // ---- sorting and the current row -----------------------------------
    // Sorts by the column of header ColumnHeader (a header number from 1).
    // Throws zp::Error for a header without a record or a SortOrder beyond
    // 16 bits.
    void lvwColumnClick(int ColumnHeader, bool SetOrder = true, int SortOrder = 0);
    void SetColumnHeaderCaptions();
    void lvwItemClick(QTreeWidgetItem *lvwItem, bool FromItemCheck = false);
    // Row number from 1; values beyond the end take the last row.
    void SetSelectedItem(const QVariant &ItemIndex);
    void OrderByField(const QString &FieldName, int Order = 0);

    // ---- properties ----------------------------------------------------
    QTreeWidgetItem *LastItemClicked() const;
    ui::ReportListView *ListView() const { return m_mvListView; }
    void setListView(ui::ReportListView *list);
    QWidget *ParentForm() const { return m_ParentForm; }
    void setParentForm(QWidget *form) { m_ParentForm = form; }
    bool Cancel() const { return m_Cancel; }
    void setCancel(bool cancel) { m_Cancel = cancel; }
    QString IdField() const { return m_IdField; }
    void setIdField(const QString &field);
    QString FirstSQL() const { return m_FirstSQL; }
    void setFirstSQL(const QString &sql, const QVariantList &values = {});
    QString LastSQL() const { return m_LastSQL; }
    bool WithListViewEvents() const { return m_WithListViewEvents; }
    void setWithListViewEvents(bool on);
    bool AllowSorting() const { return m_AllowSorting; }
    void setAllowSorting(bool on) { m_AllowSorting = on; }
    bool MultiSelect() const { return m_MultiSelect; }
    void setMultiSelect(bool on);
    // Direction of the last header-click sort (0 ascending).
    int LastSortOrder() const { return m_LastSortOrder; }

    // ---- column layout and row queries ---------------------------------
    void AppendColumns(const QString &ColumnCaption, int ColumnWidth, int ColumnAlign = 0, int ColumnType = 0,
                       int DecimalPlaces = 0, const QString &DefValuesList = QString(),
                       const QString &FieldName = QString());
    void SetColumnOrder(const QString &FieldName, int NewPos);
    void SetColumnVisible(const QString &FieldName, bool Value);
    int GetCheckedCount() const;
    int GetSelectedCount() const;
    // The first row from InicialIndex whose cell of FieldName equals Value, or -1.
    int FindItem(const QString &FieldName, const QVariant &Value, const QVariant &InicialIndex = 1);
    // Colours a row (0 or beyond the end: the selected row; below 0: row 1);
    // the row number used is written back.
    void ChangeItemColor(qint32 Color, int &ItemIndex);
    void ChangeItemColor(qint32 Color = 0, int &&ItemIndex = 0);

    // ---- cell access and row editing -----------------------------------
    // Row numbers from 1; 0 is the selected row; a negative one is written
    // back as 0. The id field reads and writes the row's tag.
    QVariant GetColumnValue(const QString &Field, int &ItemIndex);
    QVariant GetColumnValue(const QString &Field, int &&ItemIndex = 0);
    // Throws zp::Error 13 for a number column given no number, and the
    // look-up's error for a bad key:text list, before anything is written.
    void SetColumnValue(const QString &Field, QVariant &Value, int &ItemIndex);
    void SetColumnValue(const QString &Field, QVariant &Value, int &&ItemIndex = 0);
    void SetColumnValue(const QString &Field, const QVariant &Value, int &ItemIndex);
    void SetColumnValue(const QString &Field, const QVariant &Value, int &&ItemIndex = 0);
    // Appends a blank ticked row (returns its number), or inserts one untagged
    // and ticked at ItemIndex (beyond the end: before the last row) and makes
    // it current through SetSelectedItem (returns 0).
    int AddNewItem(int ItemIndex = 0);
    void RemoveItemIndex(int ItemIndex = 0);
    void RemoveMarkedItems(const QString &MarkChar = QStringLiteral("X"));
    void RemoveItemID(qint32 IdNumber);

    // ---- cloning and copying -------------------------------------------
    void CloneMe(std::unique_ptr<CListViewManager> &classListViewManager, ui::ReportListView &DestinListView,
                 bool CopyItems = false);
    // Copies row ItemIndex (from 1) to the end of the destination, or inserts
    // it before row ToPosition.
    void CopyItem(int ItemIndex, ui::ReportListView &DestinListView, int ToPosition = 0);

    // ---- shared formatting ---------------------------------------------
    // value with 0..4 decimals (others clamped), halves to even, no grouping;
    // "-" before a negative value; an empty separator counts as ".".
    static QString FormatNumberText(Currency value, int decimalPlaces, const QString &decimalSeparator);
    // The text a number column sorts by: 20 characters that order as the
    // numbers do (negatives: "-" and the nines' complement).
    static QString numberSortKey(Currency value);

    // The records and field names, as set up (for inspection).
    const QList<ColumnInfo> &columns() const { return m_Columns; }
    const QStringList &fieldNames() const { return m_FieldNames; }

signals:
    void RecordCount(int lngNumRegs);
    void ActualRecord(int lngRecordNumber);
    void KeyDelete();
    void ListItemClick(QTreeWidgetItem *Item, QTreeWidgetItem *PreviousItem);

private:
    struct RowSource;
    void LoadRow(const RowSource &rs, bool blnUpdate);
    void loadFirstRow(db::Connection &conn, const QString &sql, const QVariantList &values, bool update);
    void ApplyEventsDefault();
    void MarkCurrentItem(QTreeWidgetItem *row, bool on);
    void makeCurrent(QTreeWidgetItem *row);
    bool isRow(const QTreeWidgetItem *item) const;
    int rowNumber(const QTreeWidgetItem *item) const;
    QTreeWidgetItem *findRow(int &ItemIndex) const;
    int columnOfField(const QString &field) const;
    bool isIdField(const QString &field) const;
    int keyCellOf(int column) const;
    void runLoad(db::Connection &conn, QString &statement, const QVariantList *values, bool keepPosition);

    void onColumnClick(int header);
    void onFocusIn();
    void onItemCheck(QTreeWidgetItem *item);
    void onItemClick(QTreeWidgetItem *item);
    void onKeyPress(QKeyEvent *event);
    void onKeyRelease(QKeyEvent *event);

    QPointer<ui::ReportListView> m_mvListView;
    QStringList m_FieldNames{QString()};
    QList<ColumnInfo> m_Columns{ColumnInfo{}};
    QString m_FirstSQL, m_LastSQL;
    QVariantList m_firstValues, m_lastValues;
    QString m_IdField;
    bool m_IdFieldAssigned = false;
    bool m_Cancel = false;
    QPointer<QWidget> m_ParentForm;
    QTreeWidgetItem *m_LastItemClicked = nullptr;
    bool m_WithListViewEvents = false;
    bool m_WithListViewEventsAssigned = false;
    bool m_AllowSorting = true;
    bool m_MultiSelect = false;
    bool m_MultiSelectAssigned = false;
    int m_LastSortOrder = 0;
    quint64 m_loadGeneration = 0;
    QMetaObject::Connection m_resetConnection;
};

} // namespace zp
