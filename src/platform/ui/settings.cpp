/*
 * Keeps per-user text settings in one INI file per application through QSettings, matching section
 * and key names against those already stored so that lookups ignore case while writes keep the
 * stored spelling. Each call opens the file anew, so calls share no state and need no order. The
 * first save creates the folder. After each save or delete the file is set to owner read and
 * write. The three-argument forms take the application from the running executable.
 */
#include "platform/ui/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace zp::ui {

namespace {

// Uses the generic configuration folder, or ~/.config when Qt reports none, and keeps the store in
// its own folder under it.
QString storeFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/zpontivo-settings");
}

// The stored spelling of a name among the given ones, ignoring case.
QString storedName(const QStringList &names, const QString &name) {
    // An exact match wins first. Otherwise the first name in list order that matches ignoring case
    // is used. For example, names {"Window"} and name "WINDOW" give "Window". An empty result
    // means none.
    if (names.contains(name))
        return name;
    for (const QString &n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    return QString();
}

// Sets owner read and write only, which clears every other bit. It does nothing when the file does
// not exist.
void keepPrivate(const QString &path) {
    if (QFile::exists(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

// Falls back to argv[0] when Qt gives no path. completeBaseName drops only the last suffix:
// "/opt/report.tool.bin" gives "report.tool".
QString appName() {
    QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty() && !QCoreApplication::arguments().isEmpty())
        path = QCoreApplication::arguments().constFirst();
    const QString name = QFileInfo(path).completeBaseName();
    return name.isEmpty() ? QStringLiteral("zpontivo") : name;
}

QString settingsFilePath(const QString &application) {
    // "a/b" becomes "a_b.ini". An empty name, "." or ".." becomes "_.ini".
    QString name = application;
    // One file per application: never let the name leave the store's folder.
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_");
    return storeFolder() + QLatin1Char('/') + name + QStringLiteral(".ini");
}

QString getSetting(const QString &application, const QString &section, const QString &key,
                   const QString &defaultValue) {
    const QString path = settingsFilePath(application);
    // A missing file gives the default without creating the file.
    if (!QFile::exists(path))
        return defaultValue;
    QSettings s(path, QSettings::IniFormat);
    const QString group = storedName(s.childGroups(), section);
    if (group.isEmpty())
        return defaultValue;
    s.beginGroup(group);
    const QString k = storedName(s.childKeys(), key);
    if (k.isEmpty())
        return defaultValue;
    // A key that exists with an empty value returns the empty text, not the default.
    return s.value(k).toString();
}

bool saveSetting(const QString &application, const QString &section, const QString &key, const QString &value) {
    if (section.isEmpty() || key.isEmpty())
        return false;
    const QString path = settingsFilePath(application);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile::setPermissions(QFileInfo(path).absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    {
        QSettings s(path, QSettings::IniFormat);
        // Reusing the stored spelling keeps "window" from adding a second group beside "Window".
        QString group = storedName(s.childGroups(), section);
        if (group.isEmpty())
            group = section;
        s.beginGroup(group);
        QString k = storedName(s.childKeys(), key);
        if (k.isEmpty())
            k = key;
        s.setValue(k, value);
        s.endGroup();
        s.sync();
        // A failed write returns false, and the permissions are then left as they were.
        if (s.status() != QSettings::NoError)
            return false;
    }
    keepPrivate(path);
    return true;
}

void deleteSetting(const QString &application, const QString &section, const QString &key) {
    const QString path = settingsFilePath(application);
    if (!QFile::exists(path))
        return;
    {
        QSettings s(path, QSettings::IniFormat);
        const QString group = storedName(s.childGroups(), section);
        if (group.isEmpty())
            return;
        // An empty key removes the whole group, along with every key in it.
        if (key.isEmpty()) {
            s.remove(group);
        } else {
            s.beginGroup(group);
            const QString k = storedName(s.childKeys(), key);
            if (!k.isEmpty())
                s.remove(k);
            s.endGroup();
        }
        s.sync();
    }
    keepPrivate(path);
}

// Returns the keys in their stored spelling; a missing file or section gives an empty list.
QStringList settingKeys(const QString &application, const QString &section) {
    const QString path = settingsFilePath(application);
    if (!QFile::exists(path))
        return {};
    QSettings s(path, QSettings::IniFormat);
    const QString group = storedName(s.childGroups(), section);
    if (group.isEmpty())
        return {};
    s.beginGroup(group);
    return s.childKeys();
}

QString getSetting(const QString &section, const QString &key, const QString &defaultValue) {
    return getSetting(appName(), section, key, defaultValue);
}

bool saveSetting(const QString &section, const QString &key, const QString &value) {
    return saveSetting(appName(), section, key, value);
}

} // namespace zp::ui
