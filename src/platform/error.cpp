/*
 * Maps the program's error numbers to Portuguese descriptions and builds the texts an Error shows.
 * A compile-time check keeps kDescriptions matching allNumbers entry for entry. numberOf and
 * description search the tables linearly. tableText joins a call site's addition to the table text
 * through withDetail, and Error::shown uses the table text only when Text::OfTable is asked and
 * the number is found.
 */
#include "platform/error.h"

#include <cstring>
#include <iterator>

namespace zp::errors {

namespace {

struct Described {
    int number;
    const char16_t *text;
};

// One description per number of Number.
constexpr Described kDescriptions[] = {
    {InvalidProcedureCall, u"Chamada de procedimento ou argumento inválido"},
    {Overflow, u"Capacidade excedida"},
    {SubscriptOutOfRange, u"Subscrito fora do intervalo"},
    {DivisionByZero, u"Divisão por zero"},
    {TypeMismatch, u"Tipos incompatíveis"},
    {FileNotFound, u"Ficheiro não encontrado"},
    {DeviceIoError, u"Erro de leitura ou escrita no dispositivo"},
    {PermissionDenied, u"Permissão negada"},
    {PathNotFound, u"Caminho não encontrado"},
    {ObjectNotSet, u"Variável de objecto não definida"},
    {InvalidUseOfNull, u"Utilização inválida de Null"},
    {InvalidFileFormat, u"Formato de ficheiro inválido"},
    {InvalidPropertyValue, u"Valor de propriedade inválido"},
    {InvalidPicture, u"Imagem inválida"},
    {PrinterError, u"Erro da impressora"},
    {NoCurrentRecord, u"Não há registo actual"},
    {FieldNotFound, u"Campo inexistente"},
    {ObjectClosed, u"A ligação à base de dados não está aberta"},
    {ConnectionWrongThread, u"A ligação à base de dados foi usada fora da sua thread"},
    {IndexOutOfBounds, u"Índice fora dos limites"},
    {KeyNotUnique, u"A chave não é única na colecção"},
    {LoginFailed, u"O utilizador ou a palavra-passe não são válidos"},
    {ConnectionFailed, u"Não foi possível ligar à base de dados"},
    {MissingObject, u"A tabela não existe na base de dados"},
    {Syntax, u"A base de dados não compreendeu a instrução"},
    {RowChanged, u"O registo foi alterado ou apagado por outro utilizador"},
    {TransactionAlreadyOpen, u"Já existe uma transacção aberta"},
    {NoTransaction, u"Não há transacção aberta"},
    {RowDeleted, u"O registo foi apagado por outro utilizador"},
    {InvalidPassPhrase, u"A frase-chave das mensagens não está definida ou não tem 17 caracteres"},
    {UnreadableArchive, u"O arquivo zip guardado não se pode ler"},
    {ArchiveNotMade, u"Não foi possível criar o arquivo zip"},
};

// Every number of the list has its description here, in the list's order.
constexpr bool describedInOrder() {
    // Through the static_assert below, adding a number to ZP_ERROR_NUMBERS without its
    // description, out of order or with empty text, stops the build.
    if (std::size(kDescriptions) != allNumbers.size())
        return false;
    for (std::size_t i = 0; i < allNumbers.size(); ++i)
        if (kDescriptions[i].number != allNumbers[i] || kDescriptions[i].text[0] == u'\0')
            return false;
    return true;
}
static_assert(describedInOrder(), "every error number needs its one description, in the list's order");

} // namespace

// Returns a pointer into the static allNumbers array, or nullptr for a driver's or system's
// number.
const Number *numberOf(int value) {
    for (const Number &n : allNumbers)
        if (n == value)
            return &n;
    return nullptr;
}

// An unknown number gives an empty string, not an error.
QString description(int number) {
    for (const Described &d : kDescriptions)
        if (d.number == number)
            return QString::fromUtf16(d.text);
    return QString();
}

// The prefix match ignores case. For "Campo inexistente: Nome", removing the table text leaves ":
// Nome", and skipping the colon and space leaves "Nome". For "Campo inexistente (Nome)", the
// remaining "(Nome)" loses its brackets. Either way the result is "Campo inexistente (Nome)".
QString tableText(Number number, const QString &addition) {
    const QString table = description(number);
    QString added = addition.trimmed();
    if (added.startsWith(table, Qt::CaseInsensitive)) {
        added.remove(0, table.size());
        qsizetype from = 0;
        while (from < added.size() && (added.at(from).isSpace() || QStringLiteral(":;,.-").contains(added.at(from))))
            ++from;
        added.remove(0, from);
        if (added.startsWith(u'(') && added.endsWith(u')'))
            added = added.mid(1, added.size() - 2);
    }
    return withDetail(table, added);
}

QString description(DatabaseCondition condition) {
    switch (condition) {
    case DatabaseCondition::Busy: return QStringLiteral("A base de dados está ocupada por outro programa");
    case DatabaseCondition::LoginFailed: return description(LoginFailed);
    case DatabaseCondition::Unreachable: return description(ConnectionFailed);
    case DatabaseCondition::MissingObject: return description(MissingObject);
    case DatabaseCondition::Syntax: return description(Syntax);
    case DatabaseCondition::DiskFailed: return QStringLiteral("O disco da base de dados falhou");
    case DatabaseCondition::Refused: return QStringLiteral("A base de dados recusou a operação");
    }
    // Reached only by a value outside the enumerators, for example a cast integer.
    return QStringLiteral("A base de dados recusou a operação");
}

} // namespace zp::errors

namespace zp {

// With Text::AsDescribed, or with a number not in the table, the text is returned unchanged.
QString Error::shown(int number, const QString &text, Text how) {
    if (how == Text::OfTable)
        if (const errors::Number *n = errors::numberOf(number))
            return errors::tableText(*n, text);
    return text;
}

} // namespace zp

namespace zp::errors {

QString withDetail(const QString &description, const QString &detail) {
    QString trimmed = detail.trimmed();
    // The system names its file first ("\"/a/b\": No such file or
    // directory"): a description that names it already keeps only the reason.
    if (trimmed.startsWith(u'"')) {
        // For a description of "A pasta \"X\" não existe." and a detail of "\"X\": No such file or
        // directory", end is 2. The quoted "\"X\"" is found in the description, so only "No such
        // file or directory" is kept. The check end > 1 requires a name of at least one character.
        const qsizetype end = trimmed.indexOf(QStringLiteral("\": "), 1);
        if (end > 1 && description.contains(trimmed.left(end + 1)))
            trimmed = trimmed.mid(end + 3).trimmed();
    }
    // An empty detail, or one equal to the description, adds no empty or repeated brackets.
    if (trimmed.isEmpty() || trimmed == description)
        return description;
    return description + QStringLiteral(" (") + trimmed + u')';
}

QString systemText(int err) {
    // The GNU strerror_r: the text in buffer, or a static one.
    char buffer[256];
    return QString::fromLocal8Bit(::strerror_r(err, buffer, sizeof buffer));
}

QString unexpectedText(const QString &detail) {
    return withDetail(QStringLiteral("Erro inesperado do programa"), detail);
}

} // namespace zp::errors
