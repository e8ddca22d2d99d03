/*
 * Shortens card text for display and picks the address book to read: the path from the setting
 * when one is set, otherwise a vCard file under the user's data location.
 */
#include "platform/contacts/contactsource.h"

#include "platform/contacts/vcard.h"
#include "platform/ui/settings.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>

namespace zp::contacts {

QString shownText(QStringView text, qsizetype length) {
    qsizetype cut = std::min(text.size(), length);
    // Steps back one character if the cut would split a surrogate pair; for example, length 3 over
    // "ab" followed by a pair keeps only "ab".
    if (cut > 0 && cut < text.size() && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    QString shown = text.first(cut).toString();
    for (QChar &c : shown)
        if (isControlCharacter(c.unicode()))
            c = u'?';
    return shown;
}

QString sourceSetting() {
    // The value is trimmed, so a setting made only of blanks counts as unset.
    return ui::getSetting(QStringLiteral("Contactos"), QStringLiteral("Origem"), QString()).trimmed();
}

QString sourcePath() {
    const QString set = sourceSetting();
    if (!set.isEmpty())
        return set;
    // cleanPath removes any doubled slash left where the data location and the fixed suffix join.
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/zpontivo/contactos.vcf"));
}

std::unique_ptr<ContactSource> defaultSource() { return std::make_unique<VCardSource>(sourcePath()); }

} // namespace zp::contacts
