#pragma once
// A shown report list with a manager attached, and a small table of articles
// on a temporary database (directly and through the ODBC driver).

#include "support/dbfixture.h"

#include "listview/CListViewManager.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/listview.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace zp::test {

// Row texts of one cell, top to bottom.
inline QStringList cellColumn(const ui::ReportListView &list, int cell) {
    QStringList out;
    for (int r = 1; r <= list.itemCount(); ++r)
        out << ui::ReportListView::cellText(list.listItem(r), cell);
    return out;
}

// The cells of a row that are bold, among the first `cells`.
inline QList<int> boldCells(const QTreeWidgetItem *item, int cells) {
    QList<int> out;
    for (int c = 0; c < cells; ++c)
        if (ui::ReportListView::cellBold(item, c))
            out << c;
    return out;
}

class ManagedList {
public:
    ManagedList() {
        list.resize(700, 400);
        list.show();
        (void)QTest::qWaitForWindowExposed(&list);
        manager.setListView(&list);
    }
    // The usual set-up: Nome (text), Valor (number, 2 decimals), Data (date),
    // Codigo (code list), Oculto (hidden).
    void articleColumns() {
        manager.AssignColumns({QStringLiteral("Nome"), 2000, 0, QStringLiteral("Valor"), 1200, 1,
                               QStringLiteral("Data"), 1200, 2, QStringLiteral("Codigo"), 1000, 0,
                               QStringLiteral("Oculto"), 0, 0});
        manager.AssignFormats(
            {0, 0, QString(), 1, 2, QString(), 3, 0, QString(), 4, 0, QStringLiteral("1:Sim;2:Não;"), 5, 0, QString()});
        manager.AssignFields({QStringLiteral("Nome"), QStringLiteral("Valor"), QStringLiteral("Data"),
                              QStringLiteral("Codigo"), QStringLiteral("Oculto")});
    }
    ui::ReportListView list;
    CListViewManager manager;
};

// Articles: NumRegisto, Nome, Valor, Data, Codigo, Oculto.
inline QStringList articleTable() {
    return {QStringLiteral("CREATE TABLE Artigos (NumRegisto INTEGER PRIMARY KEY, Nome TEXT, Valor REAL, "
                           "Data TEXT, Codigo TEXT, Oculto TEXT)")};
}

class ListDbTest : public DbPathFixture {
protected:
    void SetUp() override {
        db.run(articleTable());
        conn = db.open();
    }
    void addArticle(int id, const QVariant &nome, const QVariant &valor, const QVariant &data = QVariant(),
                    const QVariant &codigo = QVariant(), const QVariant &oculto = QVariant()) {
        db.exec(QStringLiteral("INSERT INTO Artigos VALUES (?, ?, ?, ?, ?, ?)"),
                {id, nome, valor, data, codigo, oculto});
    }
    void addArticles(int n) {
        for (int i = 1; i <= n; ++i)
            addArticle(i, QStringLiteral("A%1").arg(i), i * 1.5);
    }
    db::Connection conn;
    ManagedList ml;
};

} // namespace zp::test
