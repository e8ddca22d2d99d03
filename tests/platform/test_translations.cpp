// Qt's own dialogs speak European Portuguese once its catalogue and the
// program's table above it are installed; a missing catalogue changes
// nothing. The program's locale: Portuguese (Portugal) when the system's is
// C, else the system's.

#include "platform/ui/translations.h"
#include "support/locales.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QAbstractFileIconProvider>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTranslator>
#include <QTreeView>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>
#include <string_view>

namespace {

QString qtText(const char *context, const char *text, const char *disambiguation = nullptr) {
    return QCoreApplication::translate(context, text, disambiguation);
}

// Takes the catalogue out again, so the other tests keep Qt's English texts.
void uninstall() {
    for (QTranslator *t :
         QCoreApplication::instance()->findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

TEST(QtTranslations, FolderPickerTextsBecomePortuguese) {
    ASSERT_EQ(qtText("QFileSystemModel", "Name"), QStringLiteral("Name"));
    ASSERT_TRUE(zp::ui::installQtTranslations());
    EXPECT_TRUE(zp::ui::installQtTranslations()); // once is enough
    EXPECT_EQ(qtText("QFileSystemModel", "Name"), QStringLiteral("Nome"));
    EXPECT_EQ(qtText("QFileSystemModel", "Size"), QStringLiteral("Tamanho"));
    EXPECT_EQ(QCoreApplication::instance()->findChildren<QTranslator *>().size(), 2); // catalogue and table
    uninstall();
    EXPECT_EQ(qtText("QFileSystemModel", "Name"), QStringLiteral("Name"));
}

// Texts the program's windows meet: European forms where the catalogue has
// Brazilian ones, a Portuguese text where it has none, the catalogue's own
// text elsewhere.
TEST(QtTranslations, EuropeanFormsAboveTheCatalogue) {
    ASSERT_TRUE(zp::ui::installQtTranslations());
    struct Case {
        const char *context, *source, *disambiguation;
        QString text;
    };
    const Case cases[] = {
        {"QAbstractFileIconProvider", "Folder", "All other platforms", QStringLiteral("Pasta")},
        {"QFileDialog", "Show &hidden files", nullptr, QStringLiteral("Mostrar ficheiros &ocultos")},
        {"QFileDialog", "All Files (*)", nullptr, QStringLiteral("Todos os ficheiros (*)")},
        {"QFileDialog", "File &name:", nullptr, QStringLiteral("&Nome do ficheiro:")},
        {"QFileDialog", "&Save", nullptr, QStringLiteral("&Guardar")},
        {"QFileDialog", "Delete", nullptr, QStringLiteral("Eliminar")},
        {"QPlatformTheme", "Save", nullptr, QStringLiteral("Guardar")},
        {"QLineEdit", "&Undo", nullptr, QStringLiteral("&Anular")},
        {"QPrintDialog", "Print to File (PDF)", nullptr, QStringLiteral("Imprimir para ficheiro (PDF)")},
        // The catalogue's text where it is European already.
        {"QFileDialog", "Look in:", nullptr, QStringLiteral("Procurar em:")},
        {"QFileSystemModel", "Size", nullptr, QStringLiteral("Tamanho")},
        {"QPlatformTheme", "Cancel", nullptr, QStringLiteral("Cancelar")},
    };
    for (const Case &c : cases) {
        const QString got = qtText(c.context, c.source, c.disambiguation);
        EXPECT_EQ(got, c.text) << c.context << " " << c.source;
        for (const char *brazilian : {"arquivo", "Arquivo", "Salvar", "Excluir", "Desfazer"})
            EXPECT_FALSE(got.contains(QLatin1String(brazilian))) << c.source;
    }
    // The folder picker's type column.
    zp::test::TempFolder folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    QAbstractFileIconProvider provider;
    EXPECT_EQ(provider.type(QFileInfo(folder.file(QStringLiteral("sub")))), QStringLiteral("Pasta"));
    uninstall();
    EXPECT_EQ(provider.type(QFileInfo(folder.file(QStringLiteral("sub")))), QStringLiteral("Folder"));
}

// One message of a compiled catalogue.
struct CatalogueMessage {
    QByteArray context, source, comment;
    QStringList translations;
};

// The messages of a compiled catalogue (.qm): a magic number, then tagged
// sections (a tag byte, a 32-bit big-endian length); the messages' section
// holds per message tagged fields up to an end tag. Empty when the data is
// not such a catalogue.
QList<CatalogueMessage> readCatalogue(const QByteArray &data) {
    static const uchar magic[] = {0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                                  0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};
    enum : uchar { Messages = 0x69 };
    enum : uchar { End = 1, Translation = 3, Obsolete1 = 5, SourceText = 6, Context = 7, Comment = 8 };
    if (data.size() < qsizetype(sizeof magic) || std::memcmp(data.constData(), magic, sizeof magic) != 0)
        return {};
    auto read32 = [&](qsizetype at) { return qFromBigEndian<quint32>(data.constData() + at); };
    QList<CatalogueMessage> messages;
    qsizetype at = sizeof magic;
    while (at + 5 <= data.size()) {
        const uchar section = uchar(data[at]);
        const qsizetype length = read32(at + 1);
        const qsizetype begin = at + 5, end = begin + length;
        if (end > data.size())
            return {};
        at = end;
        if (section != Messages)
            continue;
        CatalogueMessage message;
        for (qsizetype m = begin; m < end;) {
            const uchar tag = uchar(data[m++]);
            if (tag == End) {
                messages.append(message);
                message = CatalogueMessage();
                continue;
            }
            if (tag == Obsolete1) {
                m += 4;
                continue;
            }
            if (m + 4 > end)
                return {};
            const quint32 size = read32(m);
            m += 4;
            if (size == 0xffffffffu) // a null translation
                continue;
            if (m + qsizetype(size) > end)
                return {};
            const QByteArray field = data.mid(m, size);
            m += size;
            switch (tag) {
            case Translation: {
                QString text(field.size() / 2, Qt::Uninitialized);
                for (qsizetype i = 0; i < text.size(); ++i)
                    text[i] = QChar(qFromBigEndian<quint16>(field.constData() + 2 * i));
                message.translations.append(text);
                break;
            }
            case SourceText: message.source = field; break;
            case Context: message.context = field; break;
            case Comment: message.comment = field; break;
            default: return {};
            }
        }
    }
    return messages;
}

// Brazilian words and forms, and the spellings the program's own texts do
// not use ("atual", "seleção", "correto": its texts write "actual",
// "selecção", "correcto"), found in the text.
QStringList brazilianForms(const QString &text) {
    static const QRegularExpression forms(
        QStringLiteral("arquivo|registro|banco de dados|usuári|\\btela\\b|selecion|seleção|\\b(in)?corret|sobrescrev|"
                       "\\brola[rg]|borda|\\bexclu(ir|í|são|íd)|renome|\\bexib|\\bsalvar|\\babas?\\b|diretório|conex|"
                       "conect|senha|mouse|\\batua|\\b(des|in)?ativ|objeto|arquitet|seção|direção|\\bação\\b|"
                       "aplicativo|você|registrad|projet|protetor|contato|gerenci|planilha|configuraç|\\bem uma?\\b|"
                       "tons de cinza|\\bcolorid|(?<!pré-)visualiza|\\bcontrole\\b|dupla face|\\blayout|compartilh|"
                       "\\bgrade\\b|\\bcaractere\\b|\\bmídia|\\bequipe"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    // The gerund of an ongoing action ("usando", "referenciando"), but not
    // the words that merely end alike.
    static const QRegularExpression gerund(QStringLiteral("\\b\\w+(ando|endo|indo)\\b"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    static const QStringList notGerunds = {"quando", "comando", "segundo", "fundo", "mundo", "memorando"};
    QStringList found;
    for (auto it = forms.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    for (auto it = gerund.globalMatch(text); it.hasNext();) {
        const QString word = it.next().captured();
        if (!notGerunds.contains(word.toLower()))
            found << word;
    }
    return found;
}

// The parts of Qt whose texts the program never shows: other platforms, the
// SQL drivers it does not load (it loads SQLite's and ODBC's), the modules it
// does not link (network, XML, D-Bus, ...) and classes it never uses or whose
// texts never reach a window (the colour and font dialogs, command-line help,
// JSON, XML reading, the error texts of its own fixed regular expressions).
bool neverShown(const QByteArray &context) {
    static const QRegularExpression contexts(
        QStringLiteral("^(MAC_APPLICATION_MENU|QCocoa.*|QAndroid.*|QWindows.*"
                       "|QDB2.*|QIBase.*|QMYSQL.*|QOCI.*|QPSQL.*|QSQLite2.*|QTDS.*"
                       "|QAbstractSocket|QDnsLookup.*|QDtls.*|QFtp|QHostInfo.*|QHttp.*|QLocalServer|QLocalSocket"
                       "|QNativeSocketEngine|QNetwork.*|QSctpSocket|QSocks5SocketEngine|QSsl.*|QTcpServer|QUdpSocket"
                       "|QDomParser|QXml|QDBus.*|QRegExp|QStateMachine"
                       "|QColorDialog|QFontDialog|QCommandLineParser|QGuiApplication|QJsonParseError|QXmlStream"
                       "|QRegularExpression|QSharedMemory|QSystemSemaphore|QTgaFile|QStandardPaths|QProcess|QUndo.*"
                       "|QWizard|QErrorMessage|QDockWidget|QTabBar|CloseButton|QKeySequenceEdit|QDirModel)$"));
    return contexts.match(QString::fromLatin1(context)).hasMatch();
}

// Every text of the loaded catalogue the program can show that is in a
// Brazilian form has a European one in the table, itself free of them.
TEST(QtTranslations, NoBrazilianFormOfTheCatalogueIsLeftShowable) {
    QFile file(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_pt_BR.qm"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString() << " (qt6-translations-l10n)";
    const QList<CatalogueMessage> messages = readCatalogue(file.readAll());
    ASSERT_GT(messages.size(), 1000);
    int brazilian = 0;
    for (const CatalogueMessage &m : messages) {
        const QString shown = m.translations.join(QStringLiteral(" | "));
        const QString european = zp::ui::europeanText(m.context.constData(), m.source.constData(),
                                                      m.comment.isEmpty() ? nullptr : m.comment.constData());
        EXPECT_EQ(brazilianForms(european), QStringList())
            << m.context.constData() << " \"" << m.source.constData() << "\": " << european.toStdString();
        if (neverShown(m.context))
            continue;
        const QStringList found = brazilianForms(shown);
        if (found.isEmpty())
            continue;
        ++brazilian;
        EXPECT_FALSE(european.isEmpty()) << m.context.constData() << " \"" << m.source.constData()
                                         << "\": " << shown.toStdString() << " ("
                                         << found.join(QStringLiteral(", ")).toStdString() << ")";
    }
    // The walk met the catalogue's Brazilian texts (a reader that misread it would meet none).
    EXPECT_GT(brazilian, 50);
}

TEST(QtTranslations, AMissingCatalogueChangesNothing) {
    zp::test::TempFolder empty;
    EXPECT_FALSE(zp::ui::installQtTranslations(empty.path()));
    EXPECT_EQ(qtText("QFileSystemModel", "Name"), QStringLiteral("Name"));
    EXPECT_TRUE(QCoreApplication::instance()->findChildren<QTranslator *>().isEmpty());
}

// Dates and amounts as the program shows them, whatever the system's locale.
// Run as it stands and again under LANG=C and LANG=en_GB.UTF-8 (see
// tests/CMakeLists.txt).
TEST(ProgramLocale, PortugueseWhenTheSystemIsCElseTheSystems) {
    EXPECT_EQ(zp::ui::programLocale(QLocale::c()).name(), QStringLiteral("pt_PT"));
    EXPECT_EQ(zp::ui::programLocale(QLocale(QLocale::English, QLocale::UnitedKingdom)).name(), QStringLiteral("en_GB"));
    EXPECT_EQ(zp::ui::programLocale(QLocale(QLocale::Portuguese, QLocale::Brazil)).name(), QStringLiteral("pt_BR"));

    const QLocale system = QLocale::system();
    zp::ui::useProgramLocale();
    const QLocale shown;
    const QDate day(2026, 12, 15);
    struct Form {
        const char *system;
        QString date, month, decimalPoint, groupSeparator, amount;
    };
    const Form forms[] = {
        {"C", QStringLiteral("15/12/26"), QStringLiteral("dezembro"), QStringLiteral(","), QStringLiteral("\u00a0"),
         QStringLiteral("1234,50")},
        {"en_GB", QStringLiteral("15/12/2026"), QStringLiteral("December"), QStringLiteral("."), QStringLiteral(","),
         QStringLiteral("1,234.50")},
    };
    if (system.language() == QLocale::C)
        EXPECT_EQ(shown.name(), QStringLiteral("pt_PT"));
    else
        EXPECT_EQ(shown.name(), system.name());
    for (const Form &f : forms) {
        if (system.name() != QLatin1String(f.system))
            continue;
        EXPECT_EQ(shown.toString(day, QLocale::ShortFormat), f.date) << f.system;
        EXPECT_TRUE(shown.toString(day, QLocale::LongFormat).contains(f.month)) << f.system;
        EXPECT_EQ(shown.decimalPoint(), f.decimalPoint) << f.system;
        EXPECT_EQ(shown.groupSeparator(), f.groupSeparator) << f.system;
        EXPECT_EQ(shown.toString(1234.5, 'f', 2), f.amount) << f.system;
    }
    QLocale::setDefault(system);
}

} // namespace

namespace {

// The guard of the runs under a named locale: a locale the system lacks is
// named, one it has passes.
TEST(LocaleGuard, NamesALocaleTheSystemLacks) {
    EXPECT_TRUE(zp::test::localeInstalled("C"));
    EXPECT_TRUE(zp::test::localeInstalled("pt_PT.UTF-8"));
    EXPECT_TRUE(zp::test::localeInstalled("en_GB.UTF-8"));
    const ::testing::AssertionResult bogus = zp::test::localeInstalled("xx_XX.UTF-8");
    EXPECT_FALSE(bogus);
    EXPECT_NE(std::string(bogus.message()).find("xx_XX.UTF-8"), std::string::npos) << bogus.message();

    const QByteArray numeric = qgetenv("LC_NUMERIC");
    const bool hadNumeric = qEnvironmentVariableIsSet("LC_NUMERIC");
    qputenv("LC_NUMERIC", "xx_XX.UTF-8");
    const QString missing = zp::test::missingEnvironmentLocale();
    qputenv("LC_NUMERIC", "pt_PT.UTF-8");
    const QString none = zp::test::missingEnvironmentLocale();
    if (hadNumeric)
        qputenv("LC_NUMERIC", numeric);
    else
        qunsetenv("LC_NUMERIC");
    EXPECT_EQ(missing, QStringLiteral("LC_NUMERIC=xx_XX.UTF-8"));
    EXPECT_EQ(none, QString());
}

} // namespace

namespace {

// The status bar's general date and time and the program's short date: the
// seconds and a four-digit year, whatever the locale's own short forms.
TEST(ShownDates, GeneralDateWithSecondsAndFourDigitYear) {
    struct Case {
        const char *system;
        QString dateTime, date;
    };
    const Case cases[] = {
        {"C", QStringLiteral("05/01/2026 09:07:05"), QStringLiteral("05/01/2026")},
        {"pt_PT", QStringLiteral("05/01/2026 09:07:05"), QStringLiteral("05/01/2026")},
        {"en_GB", QStringLiteral("05/01/2026 09:07:05"), QStringLiteral("05/01/2026")},
        {"en_US", QStringLiteral("1/5/2026 9:07:05 AM"), QStringLiteral("1/5/2026")},
        {"de_DE", QStringLiteral("05.01.2026 09:07:05"), QStringLiteral("05.01.2026")},
    };
    const QDateTime when(QDate(2026, 1, 5), QTime(9, 7, 5));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.system);
        const QLocale system =
            std::string_view(c.system) == "C" ? QLocale::c() : QLocale(QString::fromLatin1(c.system));
        const QLocale shown = zp::ui::programLocale(system);
        EXPECT_EQ(zp::ui::shownDateTime(when, shown), c.dateTime);
        EXPECT_EQ(zp::ui::shownDate(when.date(), shown), c.date);
        // The default locale is what the windows use.
        const QLocale previous;
        QLocale::setDefault(shown);
        EXPECT_EQ(zp::ui::shownDateTime(when), c.dateTime);
        QLocale::setDefault(previous);
    }
}

} // namespace

namespace {

// Every text a widget tree shows: captions, titles, tabs, list items, column
// headers and tips.
QStringList shownTexts(QWidget &top) {
    QStringList out{top.windowTitle()};
    for (QWidget *c : top.findChildren<QWidget *>()) {
        if (auto *l = qobject_cast<QLabel *>(c))
            out << l->text();
        if (auto *b = qobject_cast<QAbstractButton *>(c))
            out << b->text();
        if (auto *g = qobject_cast<QGroupBox *>(c))
            out << g->title();
        if (auto *combo = qobject_cast<QComboBox *>(c))
            for (int i = 0; i < combo->count(); ++i)
                out << combo->itemText(i);
        if (auto *tabs = qobject_cast<QTabWidget *>(c))
            for (int i = 0; i < tabs->count(); ++i)
                out << tabs->tabText(i);
        if (auto *view = qobject_cast<QAbstractItemView *>(c); view && view->model())
            for (int i = 0; i < view->model()->columnCount(); ++i)
                out << view->model()->headerData(i, Qt::Horizontal).toString();
        out << c->toolTip();
    }
    for (QAction *a : top.findChildren<QAction *>())
        out << a->text();
    return out;
}

// Qt's print, page set-up and file dialogs as the program shows them: the
// European forms, no Brazilian one, and the file dates in the program's
// locale with four digits of year.
TEST(QtTranslations, PrintPageSetupAndFileDialogsInEuropeanPortuguese) {
    ASSERT_TRUE(zp::ui::installQtTranslations());
    const QLocale previous;
    QLocale::setDefault(zp::ui::programLocale(QLocale::c()));
    const QStringList brazilian = {"Configurações", "Configuração de página",
                                   "atual",         "Seleção",
                                   "Tons de cinza", "Colorido",
                                   "Visualização",  "Arquiteto",
                                   "Controle",      "dupla face",
                                   "arquivo",       "Arquivo",
                                   "Salvar",        "Exibição",
                                   "Layout"};
    QStringList shown;
    {
        QPrinter printer;
        QPrintDialog dialog(&printer);
        dialog.show();
        shown << shownTexts(dialog);
        for (const char *text : {"Definições de saída", "Página actual", "Selecção", "Tons de cinzento", "Cores",
                                 "Pré-visualizar", "Impressão frente e verso"})
            EXPECT_TRUE(shownTexts(dialog).contains(QString::fromUtf8(text))) << text;
    }
    {
        QPrinter printer;
        QPageSetupDialog dialog(&printer);
        dialog.show();
        shown << shownTexts(dialog);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Configurar página"));
        EXPECT_TRUE(shownTexts(dialog).contains(QStringLiteral("Arquitecto A")));
        EXPECT_TRUE(shownTexts(dialog).contains(QStringLiteral("Esquema da página")));
    }
    zp::test::TempFolder folder;
    folder.write(QStringLiteral("encomenda.txt"), "1");
    const QDateTime when(QDate(2026, 1, 5), QTime(9, 7));
    {
        QFile file(folder.file(QStringLiteral("encomenda.txt")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    {
        QFileDialog dialog(nullptr, QStringLiteral("Guardar"));
        zp::ui::useProgramDates(dialog);
        dialog.setDirectory(folder.path());
        dialog.setViewMode(QFileDialog::Detail);
        dialog.show();
        shown << shownTexts(dialog);
        auto *view = dialog.findChild<QTreeView *>();
        ASSERT_NE(view, nullptr);
        QString date;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QModelIndex root = view->rootIndex();
                for (int r = 0; r < view->model()->rowCount(root); ++r)
                    if (view->model()->index(r, 0, root).data().toString() == QLatin1String("encomenda.txt"))
                        date = view->model()->index(r, 3, root).data().toString();
                return !date.isEmpty();
            }(),
            5000);
        EXPECT_EQ(date, QStringLiteral("05/01/2026 09:07"));
    }
    for (const QString &text : shown)
        for (const QString &form : brazilian)
            EXPECT_FALSE(text.contains(form)) << text.toStdString();
    QLocale::setDefault(previous);
    uninstall();
}

} // namespace
