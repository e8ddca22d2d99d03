/*
 * Finds the message pass phrase in the environment variable first and in the per-user settings
 * second, and stores or removes it there. requireMessagePassPhrase validates the phrase in force
 * and passes it to log::addSecret before returning it.
 */
#include "common/text/passphrase.h"

#include "platform/ansi.h"
#include "platform/core/log.h"
#include "platform/ui/settings.h"

namespace zp {

namespace {

const QString section = QStringLiteral("Cifra");
const QString key = QStringLiteral("Frase");
constexpr const char *environmentVariable = "ZPONTIVO_PASSPHRASE";

} // namespace

QString messagePassPhrase() {
    const QString fromEnvironment = qEnvironmentVariable(environmentVariable);
    return fromEnvironment.isEmpty() ? storedMessagePassPhrase() : fromEnvironment;
}

QString storedMessagePassPhrase() { return ui::getSetting(ui::appName(), section, key, QString()); }

bool setMessagePassPhrase(const QString &phrase) {
    if (phrase.isEmpty()) {
        ui::deleteSetting(ui::appName(), section, key);
        return storedMessagePassPhrase().isEmpty();
    }
    return ui::saveSetting(section, key, phrase);
}

bool isValidMessagePassPhrase(const QString &phrase) {
    // The code-page round trip changes any character that Windows-1252 cannot hold, so the
    // comparison fails for such a phrase.
    return phrase.size() == PassPhraseLength && ansi::toUnicode(ansi::fromUnicode(phrase)) == phrase;
}

QString requireMessagePassPhrase() {
    const QString phrase = messagePassPhrase();
    if (!isValidMessagePassPhrase(phrase))
        throw Error(errors::InvalidPassPhrase);
    log::addSecret(phrase);
    return phrase;
}

} // namespace zp
