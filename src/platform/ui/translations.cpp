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

const QString kCatalogue = QStringLiteral("qtbase_pt_BR");
const QString kEuropean = QStringLiteral("zp_european_portuguese");

struct Override {
    const char *context;
    const char *source;
    const char *disambiguation; // nullptr: any
    const char16_t *text;
};

// The European forms of the Qt texts the program's windows meet.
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
};

// The file dialog's model with its date column in the program's forms.
class ProgramDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override {
        constexpr int kModifiedColumn = 3;
        if (role == Qt::DisplayRole && index.column() == kModifiedColumn) {
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel())) {
                const QDateTime when = files->lastModified(mapToSource(index));
                if (when.isValid()) {
                    const QLocale locale;
                    return shownDate(when.date(), locale) + u' ' + locale.toString(when.time(), QLocale::ShortFormat);
                }
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

class EuropeanTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override {
        Q_UNUSED(n);
        return europeanText(context, sourceText, disambiguation);
    }
    bool isEmpty() const override { return false; }
};

} // namespace

QString europeanText(const char *context, const char *sourceText, const char *disambiguation) {
    if (!context || !sourceText)
        return QString();
    for (const Override &o : kOverrides) {
        if (std::strcmp(o.context, context) != 0 || std::strcmp(o.source, sourceText) != 0)
            continue;
        if (o.disambiguation && (!disambiguation || std::strcmp(o.disambiguation, disambiguation) != 0))
            continue;
        return QString::fromUtf16(o.text);
    }
    return QString();
}

bool installQtTranslations(const QString &folder) {
    auto *app = QCoreApplication::instance();
    if (!app)
        return false;
    if (app->findChild<QTranslator *>(kCatalogue, Qt::FindDirectChildrenOnly))
        return true;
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

QLocale programLocale(const QLocale &system) {
    if (system.language() == QLocale::C)
        return QLocale(QLocale::Portuguese, QLocale::Portugal);
    return system;
}

void useProgramLocale() { QLocale::setDefault(programLocale(QLocale::system())); }

QString shortDateFormat(const QLocale &locale) {
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString longTimeFormat(const QLocale &locale) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    return format.replace(zone, QStringLiteral(" ")).trimmed();
}

QString shownDate(const QDate &date, const QLocale &locale) { return locale.toString(date, shortDateFormat(locale)); }

void useProgramDates(QFileDialog &dialog) {
    if (dialog.proxyModel())
        return;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new ProgramDates(&dialog));
}

QString shownDateTime(const QDateTime &when, const QLocale &locale) {
    return locale.toString(when.date(), shortDateFormat(locale)) + u' ' +
           locale.toString(when.time(), longTimeFormat(locale));
}

} // namespace zp::ui
