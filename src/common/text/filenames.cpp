#include "common/text/filenames.h"

#include "common/text/strings.h"

namespace zp::Gerex {

QString Valida_Nome_Ficheiro(QString &strNomeFicheiro, bool blnIgnoraAsteristico) {
    static const char removed[] = {'|', '\\', '/', '<', '>', ':', '?'};
    for (char c : removed)
        strNomeFicheiro = Tirar_Letras_e_Substituir_str(strNomeFicheiro, QString(QLatin1Char(c)), QString());
    if (!blnIgnoraAsteristico)
        strNomeFicheiro = Tirar_Letras_e_Substituir_str(strNomeFicheiro, QStringLiteral("*"), QString());

    // Control characters never belong in a name; a name that is only dots
    // ("." or "..") would name the folder itself or its parent.
    QString cleaned;
    cleaned.reserve(strNomeFicheiro.size());
    for (QChar c : strNomeFicheiro)
        if (c.unicode() >= 32)
            cleaned += c;
    if (text::isBlank(cleaned) || cleaned == QLatin1String(".") || cleaned == QLatin1String(".."))
        cleaned.clear();
    strNomeFicheiro = cleaned;
    return strNomeFicheiro;
}

QString Valida_Nome_Ficheiro(const QString &strNomeFicheiro, bool blnIgnoraAsteristico) {
    QString name = strNomeFicheiro;
    return Valida_Nome_Ficheiro(name, blnIgnoraAsteristico);
}

} // namespace zp::Gerex
