#include "platform/contacts/contactsource.h"

#include "platform/contacts/vcard.h"
#include "platform/ui/settings.h"

#include <QDir>
#include <QStandardPaths>

namespace zp::contacts {

QString sourceSetting() {
    return ui::getSetting(QStringLiteral("Contactos"), QStringLiteral("Origem"), QString()).trimmed();
}

QString sourcePath() {
    const QString set = sourceSetting();
    if (!set.isEmpty())
        return set;
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/zpontivo/contactos.vcf"));
}

std::unique_ptr<ContactSource> defaultSource() { return std::make_unique<VCardSource>(sourcePath()); }

} // namespace zp::contacts
