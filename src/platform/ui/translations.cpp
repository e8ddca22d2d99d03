#include "platform/ui/translations.h"

#include "platform/core/log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace zp::ui {

namespace {
const QString kCatalogue = QStringLiteral("qtbase_pt_BR");
} // namespace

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
    return true;
}

} // namespace zp::ui
