/*
 * Picks the regular files of an open folder whose names match a Windows-style wildcard pattern.
 * matchingFiles lists the folder's names through namesIn and drops hidden names. It keeps those
 * that pass matchesWildcard and are regular files by fstatat, then sorts them with sortNames.
 * Names that namesIn gives back as bytes are matched through readByBytes and returned escaped in a
 * second sorted list. matchesWildcard builds a fresh anchored, case-insensitive expression on
 * every call.
 */
#include "platform/fs/wildcards.h"

#include "platform/fs/folderfiles.h"
#include "platform/fs/internal.h"
#include "platform/fs/links.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace zp::fs {

namespace {

// Every character other than "*" and "?" is escaped so it matches only itself: "A?.T*" becomes
// A.\.T.* anchored, which matches "ab.txt" but not "abc.txt".
QRegularExpression wildcardExpression(const QString &pattern) {
    QString re;
    re.reserve(pattern.size() * 2 + 8);
    for (QChar c : pattern) {
        if (c == u'*')
            re += QLatin1String(".*");
        else if (c == u'?')
            re += u'.';
        else
            re += QRegularExpression::escape(QString(c));
    }
    // Anchoring makes the whole name match, not a part of it.
    return QRegularExpression(QRegularExpression::anchoredPattern(re),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::DotMatchesEverythingOption);
}

// In name order ignoring case, then by case.
void sortNames(QStringList &names) {
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        // Names equal but for case fall back to a case-sensitive compare, so "A" sorts before "a"
        // and the order is total.
        return order != 0 ? order < 0 : a.compare(b, Qt::CaseSensitive) < 0;
    });
}

// A name that is not UTF-8 read by its bytes: each UTF-8 character as
// itself, every other byte as its Latin-1 character (the Windows clients'
// accented letters), so "JOS\xC9" reads "JOSÉ".
QString readByBytes(const QByteArray &name) {
    QString text;
    text.reserve(name.size());
    for (qsizetype i = 0; i < name.size();) {
        QString character;
        // A nonzero length is the UTF-8 character consumed at i; 0 falls back to one byte.
        if (const qsizetype length = detail::utf8CharacterAt(name, i, &character)) {
            text += character;
            i += length;
        } else {
            // The byte's value becomes the same code point, which is its Latin-1 character.
            text += QChar(char16_t(static_cast<unsigned char>(name.at(i))));
            ++i;
        }
    }
    return text;
}

} // namespace

bool matchesWildcard(const QString &name, const QString &pattern) {
    if (wildcardExpression(pattern).match(name).hasMatch())
        return true;
    // A name without extension also matches "base." and "base.*".
    if (!name.contains(u'.')) {
        // Tried only after the plain match fails: "NOTA" against "NOTA." retries with "NOTA" and
        // matches; "*.*" retries with "*".
        if (pattern.endsWith(QLatin1String(".*")))
            return wildcardExpression(pattern.chopped(2)).match(name).hasMatch();
        if (pattern.endsWith(u'.'))
            return wildcardExpression(pattern.chopped(1)).match(name).hasMatch();
    }
    return false;
}

QStringList matchingFiles(const Folder &folder, const QString &pattern, QStringList *undecodable) {
    if (undecodable)
        undecodable->clear();
    // An empty pattern or one holding a separator yields nothing, so only plain names within this
    // folder are considered.
    if (pattern.isEmpty() || pattern.contains(u'/') || pattern.contains(u'\\'))
        return {};
    QStringList names;
    QList<QByteArray> unread;
    // When listing fails, the result is empty and *undecodable stays cleared.
    if (!namesIn(folder, names, nullptr, &unread))
        return {};
    auto regularFile = [&folder](const QByteArray &name) {
        struct stat st {};
        // The link itself is examined, so a link to a regular file is left out; a name that
        // vanished fails fstatat and is left out too.
        return ::fstatat(folder.descriptor(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    };
    QStringList found;
    // QFile::encodeName turns the decoded name back into bytes for fstatat.
    for (const QString &name : std::as_const(names))
        if (!name.startsWith(u'.') && matchesWildcard(name, pattern) && regularFile(QFile::encodeName(name)))
            found.append(name);
    sortNames(found);
    if (undecodable) {
        // Matched by their bytes, each byte that is not UTF-8 one character.
        for (const QByteArray &name : std::as_const(unread))
            if (!name.startsWith('.') && matchesWildcard(readByBytes(name), pattern) && regularFile(name))
                undecodable->append(escapedName(name));
        sortNames(*undecodable);
    }
    return found;
}

} // namespace zp::fs
