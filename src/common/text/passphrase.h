#pragma once
// The message-content pass phrase: the environment variable ZPONTIVO_PASSPHRASE when it is
// set, else the per-user settings file (section "Cifra", key "Frase", file kept at mode 0600).
// It must equal the phrase the network's other programs use. Never log or show it.

#include "platform/error.h"

#include <QString>

namespace zp {

constexpr int PassPhraseLength = 17;

// The phrase in force: the environment variable when set and not empty, else the stored one;
// "" when there is none.
QString messagePassPhrase();

// The phrase in the settings file only, "" when none is stored.
QString storedMessagePassPhrase();

// Stores the phrase in the settings file (mode 0600); an empty phrase removes it.
// False when the file cannot be written.
bool setMessagePassPhrase(const QString &phrase);

// 17 characters, each one of the Windows-1252 code page (the key bytes come from it).
bool isValidMessagePassPhrase(const QString &phrase);

// The phrase in force when it is valid; otherwise throws zp::Error(errors::InvalidPassPhrase)
// with a description that names the problem, never the phrase.
QString requireMessagePassPhrase();

} // namespace zp
