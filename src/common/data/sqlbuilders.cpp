/*
 * Builds INSERT and UPDATE statements from parallel lists of column names and values, in two
 * forms: one writes each value into the text as a literal through sqlLiteral, the other puts "?"
 * placeholders in the text and gathers the values into a BoundStatement. checkLengths runs first
 * in every builder, and every list is read from index 1. All four builders rewrite Booleans in the
 * caller's value list to -1/0, so a list passed a second time is already rewritten. RunSQL and
 * GetFieldValue run statements over a connection; RunSQL reports a failure in a message box, while
 * GetFieldValue only logs it.
 */
#include "common/data/sqlbuilders.h"

#include "common/text/currency.h"
#include "common/text/numbers.h"
#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/db/identifier.h"
#include "platform/error.h"
#include "platform/ui/dialogs.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

namespace zp::data {

// The nullptr_t meta type makes this QVariant valid while isNull() is true, so callers can tell it
// from the invalid QVariant that GetFieldValue returns when there is no row.
QVariant nullValue() { return QVariant(QMetaType::fromType<std::nullptr_t>()); }

namespace {

QString quotedText(const QString &text) {
    // A NUL cannot be carried inside a quoted literal, so the text is refused rather than cut
    // short.
    if (text.contains(QChar(0)))
        throw Error(errors::InvalidProcedureCall, QStringLiteral("O texto contém o carácter NUL"));
    QString inner = text;
    // Doubling each quote keeps the whole text one literal: O'Neil becomes 'O''Neil'.
    inner.replace(u'\'', QStringLiteral("''"));
    return u'\'' + inner + u'\'';
}

QString currencyText(const Currency &c) {
    const qint64 raw = c.raw();
    const bool negative = raw < 0;
    // The magnitude of the minimum does not fit a qint64.
    const quint64 magnitude = negative ? quint64(-(raw + 1)) + 1 : quint64(raw);
    // The remainder is padded to four digits: raw 5 gives "0.0005".
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 10000) + u'.' +
           QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QChar(u'0'));
}

// An empty (invalid) date is bound as NULL, as sqlLiteral writes it: a null
// of its own type, which a date column takes.
QVariant boundValue(const QVariant &v) {
    if ((v.typeId() == QMetaType::QDate && !v.toDate().isValid()) ||
        (v.typeId() == QMetaType::QDateTime && !v.toDateTime().isValid()))
        return QVariant(v.metaType());
    return v;
}

// Booleans become -1/0 in the caller's list, as the statement texts write them.
void rewriteBooleans(QVariantList &values) {
    for (QVariant &v : values)
        if (v.typeId() == QMetaType::Bool)
            v = QVariant(v.toBool() ? -1 : 0);
}

void checkLengths(const QStringList &columns, const QVariantList &values) {
    // Element 0 is skipped, so fewer than two elements would leave no column at all.
    if (columns.size() != values.size() || columns.size() < 2)
        throw Error(errors::InvalidProcedureCall,
                    QStringLiteral("As listas de campos e de valores não têm o mesmo tamanho"));
}

} // namespace

QString sqlLiteral(const QVariant &value, const db::Dialect &dialect) {
    const bool sqlServer = dialect.type() == db::DatabaseType::SqlServer;
    // Null is tested first, so a null value of any type gives NULL before its type is looked at.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("NULL");
    const int id = value.typeId();
    // Booleans are matched before the whole-number types, giving -1 for true and 0 for false.
    if (id == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
    if (text::isWholeNumberType(id))
        return value.toString();
    if (id == QMetaType::Double || id == QMetaType::Float) {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            throw Error(errors::InvalidProcedureCall, QStringLiteral("Número inválido"));
        // This gives the shortest text that reads back to the same double, independent of locale:
        // 0.1 gives "0.1".
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    // Currency is a custom type, so it is matched by meta type rather than by a built-in id.
    if (value.metaType() == QMetaType::fromType<Currency>())
        return currencyText(value.value<Currency>());
    if (id == QMetaType::QString)
        return quotedText(value.toString());
    // An empty date is no date: '' would be stored as 1900-01-01.
    if ((id == QMetaType::QDate && !value.toDate().isValid()) ||
        (id == QMetaType::QDateTime && !value.toDateTime().isValid()))
        return QStringLiteral("NULL");
    // SQL Server gets eight digits without separators; other dialects get the dashed
    // year-month-day form.
    if (id == QMetaType::QDate)
        return quotedText(
            value.toDate().toString(sqlServer ? QStringLiteral("yyyyMMdd") : QStringLiteral("yyyy-MM-dd")));
    if (id == QMetaType::QDateTime)
        return quotedText(value.toDateTime().toString(sqlServer ? QStringLiteral("yyyy-MM-ddTHH:mm:ss")
                                                                : QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // This is reached by any other type, for example a QByteArray.
    throw Error(errors::TypeMismatch,
                QStringLiteral("Tipo de valor não suportado: %1").arg(QString::fromLatin1(value.typeName())));
}

} // namespace zp::data

namespace zp::Tessun {

QString InsertSQL(const QString &Tabela, const QStringList &ACampos, QVariantList &AValores,
                  const db::Dialect &dialect) {
    data::checkLengths(ACampos, AValores);
    // The literals are made before rewriteBooleans alters AValores; for a Boolean, sqlLiteral
    // already gives -1/0.
    QStringList literals;
    for (qsizetype i = 1; i < AValores.size(); ++i)
        literals << data::sqlLiteral(AValores.at(i), dialect);
    data::rewriteBooleans(AValores);
    QString columns;
    for (qsizetype i = 1; i < ACampos.size(); ++i)
        columns += ACampos.at(i) + u',';
    columns.chop(1);
    QString valueList;
    for (const QString &l : literals)
        valueList += l + QStringLiteral(" , ");
    // chop(2) removes the final ", " but keeps the blank before it, so {5, "x"} ends as "5 , 'x'
    // )".
    valueList.chop(2);
    return QStringLiteral("INSERT INTO ") + Tabela.trimmed() + QStringLiteral(" (") + columns +
           QStringLiteral(") VALUES (") + valueList + u')';
}

QString UpdateSQL(const QString &Tabela, const QStringList &ACampos, QVariantList &AValores, const QString &sWhere,
                  const db::Dialect &dialect) {
    data::checkLengths(ACampos, AValores);
    QString assignments;
    for (qsizetype i = 1; i < ACampos.size(); ++i)
        assignments += ACampos.at(i) + u'=' + data::sqlLiteral(AValores.at(i), dialect) + u',';
    data::rewriteBooleans(AValores);
    assignments.chop(1);
    // Unlike InsertSQL, the table name goes in untrimmed, and sWhere goes after a single blank.
    return QStringLiteral("UPDATE ") + Tabela + QStringLiteral(" SET ") + assignments + u' ' + sWhere;
}

data::BoundStatement InsertStatement(const QString &Tabela, const QStringList &ACampos, QVariantList &AValores) {
    data::checkLengths(ACampos, AValores);
    // Only the check matters here: it throws on a name that is not a plain identifier, and the
    // statement uses the same trimmed name.
    db::checkedIdentifier(Tabela.trimmed());
    // The list is rewritten before boundValue reads it, so Booleans are bound as the integers
    // -1/0.
    data::rewriteBooleans(AValores);
    data::BoundStatement s;
    QStringList columns, marks;
    for (qsizetype i = 1; i < ACampos.size(); ++i) {
        columns << db::checkedIdentifier(ACampos.at(i));
        marks << QStringLiteral("?");
        s.values << data::boundValue(AValores.at(i));
    }
    s.sql = QStringLiteral("INSERT INTO ") + Tabela.trimmed() + QStringLiteral(" (") + columns.join(u',') +
            QStringLiteral(") VALUES (") + marks.join(QStringLiteral(" , ")) + u')';
    return s;
}

data::BoundStatement UpdateStatement(const QString &Tabela, const QStringList &ACampos, QVariantList &AValores,
                                     const QString &sWhere, const QVariantList &whereValues) {
    data::checkLengths(ACampos, AValores);
    db::checkedIdentifier(Tabela);
    data::rewriteBooleans(AValores);
    data::BoundStatement s;
    QStringList assignments;
    for (qsizetype i = 1; i < ACampos.size(); ++i) {
        assignments << db::checkedIdentifier(ACampos.at(i)) + QStringLiteral("=?");
        s.values << data::boundValue(AValores.at(i));
    }
    // The where values follow the SET values, matching the order of the "?" in the text.
    s.values << whereValues;
    s.sql = QStringLiteral("UPDATE ") + Tabela + QStringLiteral(" SET ") + assignments.join(u',') + u' ' + sWhere;
    return s;
}

bool RunSQL(db::Connection &Conn, const QString &strSQL, const QVariantList &values) {
    try {
        Conn.execute(strSQL, values);
        return true;
    } catch (const Error &e) {
        // The error number and the description are separated by a CR.
        ui::messageBox(QString::number(e.number()) + u'\r' + e.description(), ui::mb::OKOnly);
        return false;
    }
}

QVariant GetFieldValue(db::Connection &connTemp, const QString &strSQL, const QString &strField,
                       const QVariantList &values) {
    // Pending events run before the query, which may block.
    ui::letEventsRun();
    try {
        db::Reader r = connTemp.query(strSQL, values);
        QVariant result;
        if (r.next()) {
            result = r.value(strField);
            if (result.isNull())
                result = data::nullValue();
        }
        r.close();
        return result;
    } catch (const Error &e) {
        log::debug(zpCommon(), QStringLiteral("GetFieldValue: %1 %2").arg(e.number()).arg(e.description()));
        // Any failure gives the same null value as a null field, so a caller cannot tell them
        // apart.
        return data::nullValue();
    }
}

} // namespace zp::Tessun
