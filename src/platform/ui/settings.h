#pragma once
// Per-user settings store: text values under (application, section, key),
// kept in one INI file per application under the user's configuration folder
// ($XDG_CONFIG_HOME/zpontivo-settings/<application>.ini, mode 0600).
// Sections and keys are found ignoring case, as the store they replace did.

#include <QString>
#include <QStringList>

namespace zp::ui {

// The executable's file name without its extension ("zpontivo").
QString appName();

// The INI file that holds an application's settings.
QString settingsFilePath(const QString &application);

// The value stored, or defaultValue when there is none.
QString getSetting(const QString &application, const QString &section, const QString &key, const QString &defaultValue);

// Stores a value (as text); creates the file and its folder when needed.
// Returns false when the store cannot be written.
bool saveSetting(const QString &application, const QString &section, const QString &key, const QString &value);

// Removes one key, or the whole section when key is empty.
void deleteSetting(const QString &application, const QString &section, const QString &key = QString());

// The keys of a section, as stored.
QStringList settingKeys(const QString &application, const QString &section);

// The same, for the running program (application = appName()). Every
// argument is required, so the two forms never meet.
QString getSetting(const QString &section, const QString &key, const QString &defaultValue);
bool saveSetting(const QString &section, const QString &key, const QString &value);

} // namespace zp::ui
