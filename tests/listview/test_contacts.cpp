// The address book read from vCard files, and the contact picker driven on a
// fake book and once through Tessun::BrowseForOutLookContacts.

#include "listviewfixture.h"

#include "listview/BrowseForOutLookContacts.h"
#include "listview/ZBrowseForOutLookContacts.h"
#include "platform/contacts/fakecontacts.h"
#include "platform/contacts/vcard.h"
#include "platform/ui/settings.h"
#include "platform/ui/twips.h"

#include <QPushButton>
#include <QTest>

namespace zp::test {
namespace {

using contacts::Address;
using contacts::ContactBook;
using contacts::Entry;
using ui::ReportListView;

QString dataFile(const char *name) { return QStringLiteral(ZP_TEST_DATA_DIR "/") + QString::fromUtf8(name); }

ContactBook readBook(const QString &path) { return contacts::VCardSource(path).read(); }

Address smtp(const QString &a) { return Address{QStringLiteral("SMTP"), a}; }

TEST(VCard, Version3WithGroupsFoldingPreferenceAndLists) {
    const ContactBook book = readBook(dataFile("contactos30.vcf"));
    EXPECT_TRUE(book.skipped.isEmpty());
    ASSERT_EQ(book.entries.size(), 5);
    const Entry &maria = book.entries.at(0);
    EXPECT_EQ(maria.kind, Entry::Contact);
    EXPECT_EQ(maria.name, "Maria Sousa");
    ASSERT_EQ(maria.addresses.size(), 2);
    EXPECT_EQ(maria.addresses.at(0).address, "maria.sousa@empresa.pt"); // TYPE=pref first
    EXPECT_EQ(maria.addresses.at(1).address, "maria@casa.pt");
    const Entry &jo = book.entries.at(1);
    EXPECT_EQ(jo.name, "Jo, a Antiga");
    ASSERT_EQ(jo.addresses.size(), 2);
    EXPECT_EQ(jo.addresses.at(0).type, "X400");
    EXPECT_EQ(jo.addresses.at(0).address, "c=PT;o=Velha");
    EXPECT_EQ(jo.addresses.at(1).type, "SMTP");
    EXPECT_TRUE(book.entries.at(2).addresses.isEmpty());
    const Entry &vendas = book.entries.at(3);
    EXPECT_EQ(vendas.kind, Entry::List);
    EXPECT_EQ(vendas.members, (QStringList{"maria.sousa@empresa.pt", "vendas@empresa.pt"}));
    EXPECT_EQ(book.entries.at(4).kind, Entry::List);
    EXPECT_TRUE(book.entries.at(4).members.isEmpty());
}

TEST(VCard, Version4WithKindsPrefAndUtf8) {
    const ContactBook book = readBook(dataFile("contactos40.vcf"));
    ASSERT_EQ(book.entries.size(), 3);
    EXPECT_EQ(book.entries.at(0).name, QStringLiteral("Zé Ninguém"));
    ASSERT_EQ(book.entries.at(0).addresses.size(), 2);
    EXPECT_EQ(book.entries.at(0).addresses.at(0).address, "ze@pessoal.pt");
    EXPECT_EQ(book.entries.at(0).addresses.at(1).address, "ze@trabalho.pt"); // unfolded
    EXPECT_EQ(book.entries.at(1).kind, Entry::List);
    EXPECT_EQ(book.entries.at(1).name, QStringLiteral("Direcção"));
    EXPECT_EQ(book.entries.at(1).members, (QStringList{"ze@pessoal.pt", "direccao@empresa.pt"}));
    EXPECT_EQ(book.entries.at(2).kind, Entry::Other);
}

TEST(VCard, MalformedCardsAreSkippedWithTheirLine) {
    const ContactBook book = readBook(dataFile("malformados.vcf"));
    QStringList names;
    for (const Entry &e : book.entries)
        names << e.name;
    EXPECT_EQ(names, (QStringList{"Bom Contacto", "Depois"}));
    QList<int> lines;
    for (const contacts::Skipped &s : book.skipped) {
        lines << s.line;
        EXPECT_EQ(s.file, "malformados.vcf");
    }
    EXPECT_EQ(lines, (QList<int>{6, 11, 16, 21, 25, 34}));
    EXPECT_EQ(book.skipped.at(0).reason, QStringLiteral("versão 2.1"));
}

TEST(VCard, AFolderReadsItsCardsInNameOrderAcrossFiles) {
    TempFolder folder;
    folder.write("b.vcf", "BEGIN:VCARD\nVERSION:4.0\nKIND:group\nFN:Todos\nMEMBER:urn:uuid:c-1\nEND:VCARD\n");
    folder.write("a.vcf", "BEGIN:VCARD\nVERSION:4.0\nFN:Alfa\nEMAIL:alfa@x.pt\nEND:VCARD\n");
    folder.write("c.VCF", "BEGIN:VCARD\nVERSION:4.0\nUID:c-1\nFN:Gama\nEMAIL;TYPE=x400:g=1\n"
                          "EMAIL:gama@x.pt\nEND:VCARD\n");
    folder.write("notas.txt", "nada");
    folder.write("vazio.vcf", "\n\n");
    const ContactBook book = readBook(folder.path());
    ASSERT_EQ(book.entries.size(), 3);
    EXPECT_EQ(book.entries.at(0).name, "Alfa");
    EXPECT_EQ(book.entries.at(1).members, QStringList{"gama@x.pt"});
}

TEST(VCard, UnreadableSourcesFail) {
    TempFolder folder;
    struct Case {
        QString path;
        int number;
    } cases[] = {
        {folder.file("nao-existe.vcf"), errors::FileNotFound},
        {dataFile("naovcard.vcf"), 321},
        {QString(), errors::FileNotFound},
    };
    for (const Case &c : cases) {
        try {
            readBook(c.path);
            ADD_FAILURE() << c.path.toStdString();
        } catch (const Error &e) {
            EXPECT_EQ(e.number(), c.number) << c.path.toStdString();
            EXPECT_TRUE(e.description().contains(QStringLiteral("[Contactos] Origem")));
        }
    }
}

// ---- the picker ------------------------------------------------------------

class Picker : public ::testing::Test {
protected:
    contacts::FakeContactSource book;
    ui::DialogScript script;

    static ReportListView *listOf(QDialog &d) { return d.findChild<ReportListView *>("lvwContacts"); }
    static void click(QDialog &d, const char *button) { d.findChild<QPushButton *>(button)->click(); }
    static QStringList rows(QDialog &d, int cell) { return cellColumn(*listOf(d), cell); }
};

TEST_F(Picker, ListsContactsAndListsWithAddressesAllTickedInNameOrder) {
    book.other("Reunião")
        .contact("Rui", {{QStringLiteral("X400"), QStringLiteral("c=PT")}, smtp("rui@x.pt")})
        .contact("Sem SMTP", {{QStringLiteral("X400"), QStringLiteral("c=PT")}})
        .list("Equipa", {"a@x.pt", "b@x.pt", "c@x.pt"})
        .list("Vazia", {})
        .contact("ana", {smtp("ana@x.pt")});
    QStringList names, emails;
    script.onDialog([&](QDialog &d) {
        names = rows(d, 0);
        emails = rows(d, 1);
        for (int r = 1; r <= listOf(d)->itemCount(); ++r)
            EXPECT_TRUE(ReportListView::isChecked(listOf(d)->listItem(r)));
        EXPECT_EQ(listOf(d)->columnCaption(1), "Nome (Asc.)");
        click(d, "cmdSelecionar");
        return d.result();
    });
    ZBrowseForOutLookContacts picker(book);
    EXPECT_EQ(picker.ShowForm(), QStringLiteral("ana@x.pt, a@x.pt, b@x.pt, c@x.pt, rui@x.pt"));
    EXPECT_EQ(names, (QStringList{"ana", "Equipa", "Rui"}));
    EXPECT_EQ(emails, (QStringList{"ana@x.pt", "a@x.pt, b@x.pt, c@x.pt", "rui@x.pt"}));
    EXPECT_EQ(script.count(ui::ShownBox::Message), 0);
    EXPECT_EQ(script.count(ui::ShownBox::Dialog), 1);
}

TEST_F(Picker, AFailedReadShowsTwoMessagesAndNoWindow) {
    book.failWith(Error(429, QStringLiteral("O componente não pode criar o objecto")));
    ZBrowseForOutLookContacts picker(book);
    EXPECT_EQ(picker.ShowForm(), QString());
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_EQ(script.shown().at(0).text, QStringLiteral("429 - O componente não pode criar o objecto"));
    EXPECT_EQ(script.shown().at(0).style, ui::mb::Critical);
    EXPECT_EQ(script.shown().at(1).text, QStringLiteral("Não foi possível ler os contactos!"));
    EXPECT_EQ(script.shown().at(1).style, ui::mb::Critical);
}

TEST_F(Picker, NothingTickedKeepsTheWindowOpenAndCancelGivesNothing) {
    book.contact("Ana", {smtp("ana@x.pt")}).contact("Rui", {smtp("rui@x.pt")});
    script.onDialog([&](QDialog &d) {
        d.show();
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        ReportListView *list = listOf(d);
        list->setFocus();
        for (int r = 1; r <= list->itemCount(); ++r)
            list->listItem(r)->setCheckState(0, Qt::Unchecked);
        // Ctrl+T selects every row but ticks none.
        QTest::keyClick(list, Qt::Key_T, Qt::ControlModifier);
        EXPECT_EQ(list->selectedCount(), 2);
        click(d, "cmdSelecionar");
        EXPECT_TRUE(d.isVisible());
        // Esc in the list does nothing.
        QTest::keyClick(list, Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible());
        // Ticking a row makes it current, its name bold.
        list->listItem(2)->setCheckState(0, Qt::Checked);
        EXPECT_EQ(boldCells(list->listItem(2), 2), QList<int>{0});
        EXPECT_EQ(boldCells(list->listItem(1), 2), QList<int>{});
        click(d, "cmdCancelar");
        EXPECT_FALSE(d.isVisible());
        return d.result();
    });
    ZBrowseForOutLookContacts picker(book);
    EXPECT_EQ(picker.ShowForm(), QString());
    ASSERT_EQ(script.count(ui::ShownBox::Message), 1);
    for (const ui::ShownBox &box : script.shown()) {
        if (box.kind != ui::ShownBox::Message)
            continue;
        EXPECT_EQ(box.text, QStringLiteral("Não Seleccionou Nenhum Contacto!"));
        EXPECT_EQ(box.style, ui::mb::Exclamation);
    }
}

TEST_F(Picker, DoubleClickSelectsTheTickedRowsAndEachOpeningStartsAfresh) {
    book.contact("Ana", {smtp("ana@x.pt")}).contact("Rui", {smtp("rui@x.pt")});
    ZBrowseForOutLookContacts picker(book);
    script.onDialog([&](QDialog &d) {
        ReportListView *list = listOf(d);
        list->listItem(1)->setCheckState(0, Qt::Unchecked);
        emit list->itemDoubleClicked(list->listItem(1), 0);
        return d.result();
    });
    EXPECT_EQ(picker.ShowForm(), QStringLiteral("rui@x.pt"));
    script.onDialog([&](QDialog &d) {
        EXPECT_EQ(listOf(d)->itemCount(), 2);
        d.close(); // the close box
        return d.result();
    });
    EXPECT_EQ(picker.ShowForm(), QString());
}

TEST_F(Picker, KeepsItsMinimumSizeAndPlacesItsControls) {
    book.contact("Ana", {smtp("ana@x.pt")});
    ZBrowseForOutLookContacts picker(book);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    const int minW = ui::twipsToPixelsX(6480, &picker), minH = ui::twipsToPixelsY(4380, &picker);
    EXPECT_GE(picker.width(), minW);
    EXPECT_EQ(picker.height(), minH); // designed lower, opened at the minimum
    picker.resize(100, 100);
    EXPECT_EQ(picker.size(), QSize(minW, minH));
    picker.resize(minW + 200, minH + 150);
    auto *list = picker.findChild<ReportListView *>("lvwContacts");
    auto *frame = picker.findChild<QWidget *>("fraBotoes");
    EXPECT_EQ(list->geometry(), QRect(0, 0, picker.width() - ui::twipsToPixelsX(100, &picker),
                                      picker.height() - ui::twipsToPixelsY(1000, &picker)));
    EXPECT_EQ(frame->y(), list->height() + ui::twipsToPixelsY(100, &picker));
    EXPECT_EQ(frame->x() + frame->width(), picker.width() - ui::twipsToPixelsX(150, &picker));
    EXPECT_EQ(picker.windowTitle(), "Contactos OutLook");
    EXPECT_EQ(picker.findChild<QPushButton *>("cmdSelecionar")->text(), "&Selecionar");
    EXPECT_EQ(picker.findChild<QPushButton *>("cmdCancelar")->text(), "&Cancelar");
}

TEST(BrowseForOutLookContacts, ReadsTheBookOfTheSetting) {
    ui::DialogScript script;
    ASSERT_TRUE(ui::saveSetting(QStringLiteral("Contactos"), QStringLiteral("Origem"), dataFile("contactos40.vcf")));
    QPointer<QDialog> window;
    script.onDialog([&](QDialog &d) {
        window = &d;
        d.findChild<QPushButton *>("cmdSelecionar")->click();
        return d.result();
    });
    EXPECT_EQ(Tessun::BrowseForOutLookContacts(), QStringLiteral("ze@pessoal.pt, direccao@empresa.pt, ze@pessoal.pt"));
    EXPECT_TRUE(window.isNull()); // gone before the call returned

    // Malformed cards: one box naming them, then the window.
    ui::saveSetting(QStringLiteral("Contactos"), QStringLiteral("Origem"), dataFile("malformados.vcf"));
    script.clear();
    script.onDialog([&](QDialog &d) {
        d.findChild<QPushButton *>("cmdSelecionar")->click();
        return d.result();
    });
    EXPECT_EQ(Tessun::BrowseForOutLookContacts(), QStringLiteral("bom@exemplo.pt, depois@exemplo.pt"));
    ASSERT_EQ(script.count(ui::ShownBox::Message), 1);
    EXPECT_EQ(script.shown().at(0).style, ui::mb::Exclamation);
    EXPECT_TRUE(script.shown().at(0).text.contains(QStringLiteral("malformados.vcf, linha 16")));

    // A missing book: both messages, the first naming the path and the setting; no window.
    ui::saveSetting(QStringLiteral("Contactos"), QStringLiteral("Origem"), QString());
    script.clear();
    EXPECT_EQ(Tessun::BrowseForOutLookContacts(), QString());
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_TRUE(script.shown().at(0).text.contains(QStringLiteral("contactos.vcf")));
    EXPECT_TRUE(script.shown().at(0).text.contains(QStringLiteral("[Contactos] Origem")));
    EXPECT_EQ(script.count(ui::ShownBox::Dialog), 0);
}

} // namespace
} // namespace zp::test
