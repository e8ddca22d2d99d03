/*
 * Splits path texts at their last separator, through lastSeparator: the part after it
 * (Nome_do_Ficheiro_str, Directorio_Actual) or the part up to and including it
 * (Directorio_Completo). Cria_Directorio creates a single folder with QDir::mkdir.
 */
#include "common/text/paths.h"

#include "common/text/strings.h"

#include <QDir>
#include <QFileInfo>

namespace zp::Gerex {

namespace {

// Position of the last separator: either slash when none is given.
qsizetype lastSeparator(const QString &path, const QString *separator) {
    if (!separator)
        return std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    // An empty or longer separator never matches, so afterLast returns the whole text and upToLast
    // returns "".
    if (separator->size() != 1)
        return -1;
    return path.lastIndexOf(separator->at(0));
}

QString afterLast(const QString &path, const QString *separator) {
    if (text::isBlank(path))
        return QString();
    const qsizetype at = lastSeparator(path, separator);
    // e.g. "C:\a\b.txt" gives "b.txt" here and "C:\a\" from upToLast; "a/" gives "" here.
    return at < 0 ? path : path.mid(at + 1);
}

QString upToLast(const QString &path, const QString *separator) {
    if (text::isBlank(path))
        return QString();
    const qsizetype at = lastSeparator(path, separator);
    return at < 0 ? QString() : path.left(at + 1);
}

} // namespace

bool Cria_Directorio(const QString &strCaminho_Directorio) {
    if (strCaminho_Directorio.isEmpty())
        return false;
    const QFileInfo info(strCaminho_Directorio);
    // exists() follows a symbolic link, so a link to nothing reports false; isSymLink refuses that
    // name too.
    if (info.exists() || info.isSymLink())
        return false;
    return QDir().mkdir(strCaminho_Directorio);
}

QString Nome_do_Ficheiro_str(const QString &strCaminhoCompleto) {
    if (text::isBlank(strCaminhoCompleto))
        return strCaminhoCompleto;
    return afterLast(strCaminhoCompleto, nullptr);
}

QString Directorio_Actual(const QString &strCaminho_Completo) { return afterLast(strCaminho_Completo, nullptr); }

QString Directorio_Actual(const QString &strCaminho_Completo, const QString &strSeparador_) {
    return afterLast(strCaminho_Completo, &strSeparador_);
}

QString Directorio_Completo(const QString &strCaminho_Completo) { return upToLast(strCaminho_Completo, nullptr); }

QString Directorio_Completo(const QString &strCaminho_Completo, const QString &strSeparador_) {
    return upToLast(strCaminho_Completo, &strSeparador_);
}

} // namespace zp::Gerex
