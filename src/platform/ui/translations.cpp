/*
 * Installs Qt's Brazilian Portuguese catalogue and, on top of it, a translator that answers a
 * fixed table of Qt texts in European Portuguese. It also sets the program's locale and its date
 * and time formats. installQtTranslations loads the catalogue as a child of the application and
 * then installs EuropeanTranslator, which looks each text up through europeanText in kOverrides. A
 * null answer from the table leaves the text to the catalogue. useProgramLocale sets the default
 * QLocale, which the format helpers and the file dialog's ProgramDates proxy read whenever they
 * build a default-constructed QLocale, so it should run before dates are shown.
 */
#include "platform/ui/translations.h"

#include "platform/core/log.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>

#include <cstring>

namespace zp::ui {

namespace {

// Serves both as the file name passed to load and as the object name by which a later call finds
// the catalogue already installed.
const QString kCatalogue = QStringLiteral("qtbase_pt_BR");
// Object name given to the override translator.
const QString kEuropean = QStringLiteral("zp_european_portuguese");

// One row of the table. A row matches only when the context and source equal Qt's arguments byte
// for byte, case included.
struct Override {
    // The context Qt passes to translate, compared with strcmp.
    const char *context;
    const char *source;
    // When set, the caller's disambiguation must be present and equal. A null caller
    // disambiguation then never matches this row.
    const char *disambiguation; // nullptr: any
    // A null-terminated UTF-16 literal, read up to its terminator by QString::fromUtf16.
    const char16_t *text;
};

// The European forms of the Qt texts the program can show: every text of
// the catalogue in a Brazilian form, outside the parts of Qt the program
// never runs (other platforms, SQL drivers and modules it does not load,
// dialogs it never opens).
constexpr Override kOverrides[] = {
    // The file dialog's type column and its places.
    {"QAbstractFileIconProvider", "Folder", nullptr, u"Pasta"},
    {"QAbstractFileIconProvider", "Drive", nullptr, u"Unidade"},
    {"QAbstractFileIconProvider", "Unknown", nullptr, u"Desconhecido"},
    {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.", nullptr,
     u"%1\nFicheiro não encontrado.\nVerifique se indicou o nome correcto do ficheiro."},
    {"QFileDialog", "%1 File", nullptr, u"Ficheiro %1"},
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?", nullptr, u"%1 já existe.\nDeseja substituí-lo?"},
    {"QFileDialog", "&Delete", nullptr, u"E&liminar"},
    {"QFileDialog", "&Rename", nullptr, u"&Mudar o nome"},
    {"QFileDialog", "&Save", nullptr, u"&Guardar"},
    {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?", nullptr,
     u"'%1' está protegido contra escrita.\nDeseja eliminá-lo mesmo assim?"},
    {"QFileDialog", "Alias", nullptr, u"Nome alternativo"},
    {"QFileDialog", "All Files (*)", nullptr, u"Todos os ficheiros (*)"},
    {"QFileDialog", "All files (*)", nullptr, u"Todos os ficheiros (*)"},
    {"QFileDialog", "Are you sure you want to delete '%1'?", nullptr, u"Tem a certeza de que deseja eliminar '%1'?"},
    {"QFileDialog", "Change to detail view mode", nullptr, u"Mudar para a vista detalhada"},
    {"QFileDialog", "Change to list view mode", nullptr, u"Mudar para a vista em lista"},
    {"QFileDialog", "Could not delete directory.", nullptr, u"Não foi possível eliminar a pasta."},
    {"QFileDialog", "Delete", nullptr, u"Eliminar"},
    {"QFileDialog", "Detail View", nullptr, u"Vista detalhada"},
    {"QFileDialog", "File", nullptr, u"Ficheiro"},
    {"QFileDialog", "File &name:", nullptr, u"&Nome do ficheiro:"},
    {"QFileDialog", "File Folder", nullptr, u"Pasta de ficheiros"},
    {"QFileDialog", "Files", nullptr, u"Ficheiros"},
    {"QFileDialog", "Files of type:", nullptr, u"Ficheiros do tipo:"},
    {"QFileDialog", "List View", nullptr, u"Vista em lista"},
    {"QFileDialog", "My Computer", nullptr, u"O meu computador"},
    {"QFileDialog", "Save As", nullptr, u"Guardar como"},
    {"QFileDialog", "Show &hidden files", nullptr, u"Mostrar ficheiros &ocultos"},
    {"QFileSystemModel", "Invalid filename", nullptr, u"Nome de ficheiro inválido"},
    {"QFileSystemModel", "My Computer", nullptr, u"O meu computador"},
    // Context menus of the text boxes.
    {"QLineEdit", "&Undo", nullptr, u"&Anular"},
    {"QLineEdit", "Cu&t", nullptr, u"Cor&tar"},
    {"QLineEdit", "Delete", nullptr, u"Eliminar"},
    {"QLineEdit", "Select All", nullptr, u"Seleccionar tudo"},
    {"QWidgetTextControl", "&Undo", nullptr, u"&Anular"},
    {"QWidgetTextControl", "Cu&t", nullptr, u"Cor&tar"},
    {"QWidgetTextControl", "Delete", nullptr, u"Eliminar"},
    {"QWidgetTextControl", "Select All", nullptr, u"Seleccionar tudo"},
    // Buttons of the boxes.
    {"QPlatformTheme", "Save", nullptr, u"Guardar"},
    {"QPlatformTheme", "Save All", nullptr, u"Guardar tudo"},
    {"QPlatformTheme", "Restore Defaults", nullptr, u"Repor predefinições"},
    // The print dialog's file output and page set-up.
    {"QPrintDialog", "%1 is a directory.\nPlease choose a different file name.", nullptr,
     u"%1 é uma pasta.\nEscolha outro nome de ficheiro."},
    {"QPrintDialog", "File %1 is not writable.\nPlease choose a different file name.", nullptr,
     u"Não é possível escrever no ficheiro %1.\nEscolha outro nome."},
    {"QPrintDialog", "Local file", nullptr, u"Ficheiro local"},
    {"QPrintDialog", "Print To File ...", nullptr, u"Imprimir para ficheiro..."},
    {"QPrintDialog", "Print to File (PDF)", nullptr, u"Imprimir para ficheiro (PDF)"},
    {"QPrintDialog", "Write PDF file", nullptr, u"Escrever ficheiro PDF"},
    {"QPrintWidget", "Output &file:", nullptr, u"&Ficheiro de saída:"},
    {"QPageSetupWidget", "Page Layout", nullptr, u"Esquema da página"},
    {"QPageSetupWidget", "Millimeters (mm)", nullptr, u"Milímetros (mm)"},
    // The print dialog's output settings, printer and properties.
    {"QPrintSettingsOutput", "Output Settings", nullptr, u"Definições de saída"},
    {"QPrintSettingsOutput", "Current Page", nullptr, u"Página actual"},
    {"QPrintSettingsOutput", "Selection", nullptr, u"Selecção"},
    {"QPrintSettingsOutput", "Color", nullptr, u"Cores"},
    {"QPrintSettingsOutput", "Grayscale", nullptr, u"Tons de cinzento"},
    {"QPrintSettingsOutput", "Duplex Printing", nullptr, u"Impressão frente e verso"},
    {"QPrintSettingsOutput", "Double Sided Printing", nullptr, u"Impressão frente e verso"},
    {"QPrintSettingsOutput", "Long side binding", nullptr, u"Encadernar no lado maior"},
    {"QPrintSettingsOutput", "Short side binding", nullptr, u"Encadernar no lado menor"},
    {"QPrintWidget", "Preview", nullptr, u"Pré-visualizar"},
    {"QPrintPropertiesDialog", "Advanced Option Conflicts", nullptr, u"Conflitos nas opções avançadas"},
    {"QCupsJobWidget", "Job Control", nullptr, u"Controlo de tarefas"},
    {"QCupsJobWidget", "Billing information:", nullptr, u"Informação de facturação:"},
    {"QCupsJobWidget", "Day (06:00 to 17:59)", nullptr, u"Dia (06:00 às 17:59)"},
    {"QCupsJobWidget", "Night (18:00 to 05:59)", nullptr, u"Noite (18:00 às 05:59)"},
    {"QCupsJobWidget", "Second Shift (16:00 to 23:59)", nullptr, u"Segundo turno (16:00 às 23:59)"},
    {"QCupsJobWidget", "Third Shift (00:00 to 07:59)", nullptr, u"Terceiro turno (00:00 às 07:59)"},
    {"QCupsJobWidget", "Scheduled printing:", nullptr, u"Impressão programada:"},
    {"QCupsJobWidget", "Banner Pages", nullptr, u"Páginas de rosto"},
    // The page set-up dialog's title (Qt takes it from the preview's texts) and paper names.
    {"QPrintPreviewDialog", "Page Setup", nullptr, u"Configurar página"},
    {"QPageSize", "Architect A", nullptr, u"Arquitecto A"},
    {"QPageSize", "Architect B", nullptr, u"Arquitecto B"},
    {"QPageSize", "Architect C", nullptr, u"Arquitecto C"},
    {"QPageSize", "Architect D", nullptr, u"Arquitecto D"},
    {"QPageSize", "Architect E", nullptr, u"Arquitecto E"},
    // The file dialog's other places.
    {"QFileDialog", "Find Directory", nullptr, u"Procurar pasta"},
    {"QPlatformTheme", "Reset", nullptr, u"Repor"},
    // The scroll bars' context menu.
    {"QScrollBar", "Scroll here", nullptr, u"Deslocar para aqui"},
    {"QScrollBar", "Left edge", nullptr, u"Extremidade esquerda"},
    {"QScrollBar", "Top", nullptr, u"Topo"},
    {"QScrollBar", "Right edge", nullptr, u"Extremidade direita"},
    {"QScrollBar", "Bottom", nullptr, u"Fundo"},
    {"QScrollBar", "Page left", nullptr, u"Página para a esquerda"},
    {"QScrollBar", "Page up", nullptr, u"Página para cima"},
    {"QScrollBar", "Page right", nullptr, u"Página para a direita"},
    {"QScrollBar", "Page down", nullptr, u"Página para baixo"},
    {"QScrollBar", "Scroll left", nullptr, u"Deslocar para a esquerda"},
    {"QScrollBar", "Scroll up", nullptr, u"Deslocar para cima"},
    {"QScrollBar", "Scroll right", nullptr, u"Deslocar para a direita"},
    {"QScrollBar", "Scroll down", nullptr, u"Deslocar para baixo"},
    // The spin boxes' context menu (print and page set-up dialogs).
    {"QAbstractSpinBox", "&Select All", nullptr, u"&Seleccionar tudo"},
    {"QAbstractSpinBox", "&Step up", nullptr, u"Au&mentar"},
    {"QAbstractSpinBox", "Step &down", nullptr, u"&Diminuir"},
    // The print dialog's questions and conflicts, and its CUPS login.
    {"QPrintDialog", "%1 already exists.\nDo you want to overwrite it?", nullptr,
     u"%1 já existe.\nDeseja substituí-lo?"},
    {"QPrintDialog",
     "%1 does not follow the correct syntax. Please use ',' to separate ranges and pages, '-' to define ranges and "
     "make sure ranges do not intersect with each other.",
     nullptr,
     u"%1 não segue a sintaxe correcta. Use ',' para separar intervalos e páginas, '-' para definir intervalos, e "
     u"verifique que os intervalos não se sobrepõem."},
    {"QPrintDialog", "Duplex Settings Conflicts", nullptr, u"Conflitos nas definições de frente e verso"},
    {"QPrintDialog",
     "Options 'Pages Per Sheet' and 'Page Set' cannot be used together.\nPlease turn one of those options off.",
     nullptr,
     u"As opções 'Páginas por folha' e 'Conjunto de páginas' não podem ser usadas em conjunto.\nDesactive uma delas."},
    {"QPrintDialog", "There are conflicts in duplex settings. Do you want to fix them?", nullptr,
     u"Há conflitos nas definições de frente e verso. Deseja corrigi-los?"},
    {"QPrintPropertiesDialog", "Page Setup Conflicts", nullptr, u"Conflitos nas definições da página"},
    {"QPrintPropertiesDialog", "There are conflicts in page setup options. Do you want to fix them?", nullptr,
     u"Há conflitos nas definições da página. Deseja corrigi-los?"},
    {"QPrintPreviewDialog", "Page setup", nullptr, u"Configurar página"},
    {"QPrintPreviewDialog", "Print Preview", nullptr, u"Pré-visualização da impressão"},
    {"QCupsPrinterSupport", "Password:", nullptr, u"Palavra-passe:"},
    {"QCupsPrinterSupport", "Username:", nullptr, u"Nome de utilizador:"},
    // The SQL drivers' errors.
    {"QSQLiteDriver", "Error closing database", nullptr, u"Erro ao fechar a base de dados"},
    {"QSQLiteDriver", "Error opening database", nullptr, u"Erro ao abrir a base de dados"},
    {"QODBCDriver", "Unable to connect", nullptr, u"Não foi possível estabelecer a ligação"},
    {"QODBCDriver", "Unable to connect - Driver doesn't support all functionality required", nullptr,
     u"Não foi possível estabelecer a ligação - o controlador não suporta todas as funcionalidades necessárias"},
    {"QODBCDriver", "Unable to disable autocommit", nullptr, u"Não foi possível desactivar a confirmação automática"},
    {"QODBCDriver", "Unable to enable autocommit", nullptr, u"Não foi possível activar a confirmação automática"},
    {"QODBCResult",
     "QODBCResult::reset: Unable to set 'SQL_CURSOR_STATIC' as statement attribute. Please check your ODBC driver "
     "configuration",
     nullptr,
     u"QODBCResult::reset: não foi possível definir 'SQL_CURSOR_STATIC' como atributo da instrução. Verifique as "
     u"definições do controlador ODBC"},
    {"QODBCResult", "Unable to fetch", nullptr, u"Não foi possível obter o registo"},
    {"QODBCResult", "Unable to fetch first", nullptr, u"Não foi possível obter o primeiro registo"},
    {"QODBCResult", "Unable to fetch next", nullptr, u"Não foi possível obter o registo seguinte"},
    // Errors of files, devices and libraries that a message may carry.
    {"QFile", "Cannot open destination file: %1", nullptr, u"Não foi possível abrir o ficheiro de destino: %1"},
    {"QFile", "Cannot remove source file", nullptr, u"Não foi possível eliminar o ficheiro de origem"},
    {"QFile", "Destination file exists", nullptr, u"O ficheiro de destino já existe"},
    {"QFile", "Destination file is the same file.", nullptr, u"O ficheiro de destino é o próprio ficheiro de origem."},
    {"QFile", "Error while renaming: %1", nullptr, u"Erro ao mudar o nome: %1"},
    {"QFile", "Source file does not exist.", nullptr, u"O ficheiro de origem não existe."},
    {"QFile", "Will not rename sequential file using block copy", nullptr,
     u"Não se muda o nome de um ficheiro sequencial por cópia em blocos"},
    {"QFileDevice", "No file engine available", nullptr, u"Nenhum motor de ficheiros disponível"},
    {"QFileDevice", "No file engine available or engine does not support UnMapExtension", nullptr,
     u"Nenhum motor de ficheiros disponível, ou o motor não suporta 'UnMapExtension'"},
    {"QIODevice", "No such file or directory", nullptr, u"Ficheiro ou pasta inexistente"},
    {"QIODevice", "Too many open files", nullptr, u"Demasiados ficheiros abertos"},
    {"QIODevice", "file to open is a directory", nullptr, u"o ficheiro a abrir é uma pasta"},
    {"QSaveFile", "Existing file %1 is not writable", nullptr, u"Não é possível escrever no ficheiro existente %1"},
    {"QSaveFile", "Filename refers to a directory", nullptr, u"O nome do ficheiro indica uma pasta"},
    {"QSaveFile", "QSaveFile cannot open '%1' without direct write fallback enabled.", nullptr,
     u"O QSaveFile não pode abrir '%1' sem a escrita directa de recurso activada."},
    {"QSaveFile", "Writing canceled by application", nullptr, u"Escrita cancelada pela aplicação"},
    {"QImageReader", "File not found", nullptr, u"Ficheiro não encontrado"},
    {"QLibrary", "'%1' is an invalid ELF object (%2)", nullptr, u"'%1' é um objecto ELF inválido (%2)"},
    {"QLibrary", "'%1' is not an ELF object", nullptr, u"'%1' não é um objecto ELF"},
    {"QLibrary", "'%1' is not an ELF object (%2)", nullptr, u"'%1' não é um objecto ELF (%2)"},
    {"QLibrary", "The file '%1' is not a valid Qt plugin.", nullptr, u"O ficheiro '%1' não é um módulo Qt válido."},
    {"QLibrary", "announced %n section(s), each %1 byte(s), exceed file size", nullptr,
     u"%n secção(ões) anunciada(s), de %1 byte(s) cada, excede(m) o tamanho do ficheiro"},
    {"QLibrary", "file is corrupt", nullptr, u"o ficheiro está corrompido"},
    {"QLibrary", "file too small", nullptr, u"ficheiro demasiado pequeno"},
    {"QLibrary", "missing section data. This is not a library.", nullptr,
     u"faltam os dados das secções. Isto não é uma biblioteca."},
    {"QLibrary", "no suitable architecture in fat binary", nullptr,
     u"nenhuma arquitectura adequada no executável multiarquitectura"},
    {"QLibrary", "odd cpu architecture", nullptr, u"arquitectura de CPU estranha"},
    {"QLibrary", "section name %1 of %2 behind end of file", nullptr,
     u"o nome da secção %1 de %2 está para lá do fim do ficheiro"},
    {"QLibrary", "shstrtab section header seems to be at %1", nullptr,
     u"o cabeçalho da secção shstrtab parece estar em %1"},
    {"QLibrary", "wrong architecture", nullptr, u"arquitectura errada"},
    {"QLibrary", "wrong cpu architecture", nullptr, u"arquitectura de CPU errada"},
    {"QLibrary", "The shared library was not found.", nullptr, u"A biblioteca partilhada não foi encontrada."},
    // Other windows and themes, key names and the accessibility texts.
    {"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.", nullptr,
     u"%1\nPasta não encontrada.\nVerifique se indicou o nome correcto da pasta."},
    {"QGnomeTheme", "&Save", nullptr, u"&Guardar"},
    {"QGnomeTheme", "Close without Saving", nullptr, u"Fechar sem guardar"},
    {"QComboBox", "Open the combo box selection popup", nullptr, u"Abrir a lista da caixa de combinação"},
    {"QUnicodeControlCharacterMenu", "Insert Unicode control character", nullptr,
     u"Inserir carácter de controlo Unicode"},
    {"QMessageBox",
     "<p>Qt is a C++ toolkit for cross-platform application development.</p><p>Qt provides single-source portability "
     "across all major desktop operating systems. It is also available for embedded Linux and other embedded and "
     "mobile operating systems.</p><p>Qt is available under multiple licensing options designed to accommodate the "
     "needs of our various users.</p><p>Qt licensed under our commercial license agreement is appropriate for "
     "development of proprietary/commercial software where you do not want to share any source code with third parties "
     "or otherwise cannot comply with the terms of GNU (L)GPL.</p><p>Qt licensed under GNU (L)GPL is appropriate for "
     "the development of Qt&nbsp;applications provided you can comply with the terms and conditions of the respective "
     "licenses.</p><p>Please see <a href=\"http://%2/\">%2</a> for an overview of Qt licensing.</p><p>Copyright (C) %1 "
     "The Qt Company Ltd and other contributors.</p><p>Qt and the Qt logo are trademarks of The Qt Company "
     "Ltd.</p><p>Qt is The Qt Company Ltd product developed as an open source project. See <a "
     "href=\"http://%3/\">%3</a> for more information.</p>",
     nullptr,
     u"<p>O Qt é um conjunto de ferramentas C++ para o desenvolvimento de aplicações multiplataforma.</p><p>O Qt "
     u"oferece portabilidade de uma só fonte entre todos os principais sistemas operativos de computador. Está também "
     u"disponível para Linux embebido e outros sistemas operativos embebidos e móveis.</p><p>O Qt está disponível sob "
     u"várias opções de licenciamento, pensadas para responder às necessidades dos seus vários utilizadores.</p><p>O "
     u"Qt licenciado sob o nosso contrato de licença comercial é adequado ao desenvolvimento de software "
     u"proprietário/comercial em que não pretenda partilhar código-fonte com terceiros ou não possa cumprir os termos "
     u"da GNU (L)GPL.</p><p>O Qt licenciado sob a GNU (L)GPL é adequado ao desenvolvimento de aplicações Qt&nbsp;desde "
     u"que possa cumprir os termos e condições das respectivas licenças.</p><p>Consulte <a href=\"http://%2/\">%2</a> "
     u"para uma visão geral do licenciamento do Qt.</p><p>Copyright (C) %1 The Qt Company Ltd e outros "
     u"colaboradores.</p><p>O Qt e o logótipo do Qt são marcas comerciais da The Qt Company Ltd.</p><p>O Qt é um "
     u"produto da The Qt Company Ltd desenvolvido como um projecto de código aberto. Consulte <a "
     u"href=\"http://%3/\">%3</a> para mais informações.</p>"},
    {"QShortcut", "Application Left", nullptr, u"Aplicação à esquerda"},
    {"QShortcut", "Application Right", nullptr, u"Aplicação à direita"},
    {"QShortcut", "Display", nullptr, u"Ecrã"},
    {"QShortcut", "Refresh", nullptr, u"Actualizar"},
    {"QShortcut", "Save", nullptr, u"Guardar"},
    {"QShortcut", "Screensaver", nullptr, u"Protecção de ecrã"},
    {"QShortcut", "Select", nullptr, u"Seleccionar"},
    {"QShortcut", "Settings", nullptr, u"Definições"},
    {"QShortcut", "Split Screen", nullptr, u"Dividir o ecrã"},
    {"QShortcut", "Spreadsheet", nullptr, u"Folha de cálculo"},
    {"QShortcut", "View", nullptr, u"Ver"},
    {"QShortcut", "Wake Up", nullptr, u"Despertar"},
    {"QShortcut", "Launch Media", nullptr, u"Iniciar multimédia"},
    {"QAccessibleActionInterface", "Scroll Down", nullptr, u"Deslocar para baixo"},
    {"QAccessibleActionInterface", "Scroll Up", nullptr, u"Deslocar para cima"},
    {"QAccessibleActionInterface", "Triggers the action", nullptr, u"Executa a acção"},
    {"QSpiAccessibleBridge", "application", nullptr, u"aplicação"},
    {"QSpiAccessibleBridge", "button with drop down", nullptr, u"botão com lista pendente"},
    {"QSpiAccessibleBridge", "button with drop down grid", nullptr, u"botão com grelha pendente"},
    {"QSpiAccessibleBridge", "combo box", nullptr, u"caixa de combinação"},
    {"QSpiAccessibleBridge", "scroll bar", nullptr, u"barra de deslocamento"},
    {"QSpiAccessibleBridge", "section", nullptr, u"secção"},
};

// The file dialog's model with its date column in the program's forms.
class ProgramDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Only the display text of the date column changes. Every other role and column, and any date
    // Qt cannot give, falls through to the base model unchanged.
    QVariant data(const QModelIndex &index, int role) const override {
        // The last-modified column of QFileSystemModel.
        constexpr int kModifiedColumn = 3;
        if (role == Qt::DisplayRole && index.column() == kModifiedColumn) {
            // The cast fails when the source is some other model, and Qt's own text is then kept.
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel())) {
                // Reads the date from the source model through the mapped index rather than
                // parsing the displayed text.
                const QDateTime when = files->lastModified(mapToSource(index));
                if (when.isValid()) {
                    // A default-constructed QLocale follows useProgramLocale. The date gets a
                    // four-digit year through shownDate, and the time uses the locale's short
                    // form.
                    const QLocale locale;
                    return shownDate(when.date(), locale) + u' ' + locale.toString(when.time(), QLocale::ShortFormat);
                }
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// A translator with no file behind it that answers from kOverrides alone.
class EuropeanTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override {
        // The plural count is dropped, so each %n row gives one text for every count.
        Q_UNUSED(n);
        return europeanText(context, sourceText, disambiguation);
    }
    // A QTranslator with nothing loaded reports itself empty. This one has no file but still
    // answers, so it reports not empty.
    bool isEmpty() const override { return false; }
};

} // namespace

// Scans the table in order and returns the first matching row. A null context or source gives a
// null string.
QString europeanText(const char *context, const char *sourceText, const char *disambiguation) {
    if (!context || !sourceText)
        return QString();
    for (const Override &o : kOverrides) {
        if (std::strcmp(o.context, context) != 0 || std::strcmp(o.source, sourceText) != 0)
            continue;
        if (o.disambiguation && (!disambiguation || std::strcmp(o.disambiguation, disambiguation) != 0))
            continue;
        // A non-null text here is the answer Qt shows.
        return QString::fromUtf16(o.text);
    }
    // A null string means no translation, so Qt asks the next translator, the catalogue.
    return QString();
}

// Returns false when there is no application or the catalogue cannot be loaded or installed. In
// that case the failed translator is deleted and the override translator is never installed.
bool installQtTranslations(const QString &folder) {
    auto *app = QCoreApplication::instance();
    if (!app)
        return false;
    // A second call finds the catalogue by its object name among the application's direct children
    // and returns true without stacking another pair.
    if (app->findChild<QTranslator *>(kCatalogue, Qt::FindDirectChildrenOnly))
        return true;
    // An empty folder means Qt's own translations folder.
    const QString where = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto *translator = new QTranslator(app);
    translator->setObjectName(kCatalogue);
    if (!translator->load(kCatalogue, where) || !QCoreApplication::installTranslator(translator)) {
        log::debug(zpCommon, QStringLiteral("Qt's catalogue %1 not found in %2").arg(kCatalogue, where));
        delete translator;
        return false;
    }
    // Installed last, so asked first; without the catalogue it would only
    // mix a few Portuguese texts into English dialogs.
    auto *european = new EuropeanTranslator(app);
    european->setObjectName(kEuropean);
    QCoreApplication::installTranslator(european);
    return true;
}

// Only the C locale, as when no language is set, becomes Portuguese of Portugal. Any other system
// locale is kept as it is.
QLocale programLocale(const QLocale &system) {
    if (system.language() == QLocale::C)
        return QLocale(QLocale::Portuguese, QLocale::Portugal);
    return system;
}

// Affects every QLocale built by default afterwards. Objects built before this call keep the old
// default.
void useProgramLocale() { QLocale::setDefault(programLocale(QLocale::system())); }

// "dd/MM/yy" becomes "dd/MM/yyyy". Every "yy" is widened, and a format that already holds "yyyy"
// is left as it is.
QString shortDateFormat(const QLocale &locale) {
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

// Removes the time-zone letters and the spaces around them. Each run becomes one space and the
// result is trimmed, so "HH:mm:ss t" becomes "HH:mm:ss". The expression is compiled once.
QString longTimeFormat(const QLocale &locale) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    return format.replace(zone, QStringLiteral(" ")).trimmed();
}

// The short date form with a four-digit year.
QString shownDate(const QDate &date, const QLocale &locale) { return locale.toString(date, shortDateFormat(locale)); }

// A dialog that already has a proxy keeps it. Proxy models work only in Qt's own dialog, hence the
// option to avoid the native one. The proxy is owned by the dialog.
void useProgramDates(QFileDialog &dialog) {
    if (dialog.proxyModel())
        return;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new ProgramDates(&dialog));
}

// The four-digit-year date and the long time without its zone, joined by one space.
QString shownDateTime(const QDateTime &when, const QLocale &locale) {
    return locale.toString(when.date(), shortDateFormat(locale)) + u' ' +
           locale.toString(when.time(), longTimeFormat(locale));
}

} // namespace zp::ui
