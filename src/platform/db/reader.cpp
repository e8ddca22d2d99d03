// The forward-only reader over a query's rows.

#include "platform/db/connection.h"
#include "platform/db/connectioninternal.h"

#include "platform/core/secret.h"

#include <QSqlError>
#include <algorithm>

namespace zp::db {

using namespace detail;

// In buffered mode every row is read here and the error is taken before finish(). The query is
// then replaced by an empty one, so the statement is let go even when the constructor goes on to
// throw.
Reader::Reader(QSqlQuery &&query, DatabaseType type, const QStringList &secrets, bool buffered)
    : m_query(std::move(query)), m_record(m_query.record()), m_type(type), m_secrets(secrets), m_buffered(buffered) {
    if (!m_buffered)
        return;
    m_rows = readRowsWhole(m_query, m_record.count(), m_type);
    const QSqlError error = m_query.lastError();
    m_query.finish();
    m_query = QSqlQuery();
    if (error.type() != QSqlError::NoError)
        throw makeError(error, QString(), m_type, m_secrets);
}

Reader::Reader(Reader &&) noexcept = default;
Reader &Reader::operator=(Reader &&) noexcept = default;
Reader::~Reader() { wipe(m_secrets); }

// In buffered mode the position moves only while it is below the row count. With 2 rows and a
// position of -1, calls return true (0), true (1), then false at 2, and every later call stays at
// 2 and keeps returning false.
bool Reader::next() {
    if (m_buffered) {
        if (m_position < m_rows.size())
            ++m_position;
        m_onRow = m_position < m_rows.size();
        return m_onRow;
    }
    // A reader that was closed holds an empty, inactive query, so it reports no row without asking
    // the driver.
    if (!m_query.isActive()) {
        m_onRow = false;
        return false;
    }
    m_onRow = m_query.next();
    // A false from the driver means the end of the rows unless an error was recorded, which is
    // raised instead.
    if (!m_onRow && m_query.lastError().type() != QSqlError::NoError)
        throw makeError(m_query.lastError(), QString(), m_type, m_secrets);
    return m_onRow;
}

int Reader::indexOf(const QString &column) const { return m_record.indexOf(column); }

// Before the first next(), after the last row or after close(), every read fails with
// NoCurrentRecord.
QVariant Reader::value(int index) const {
    if (!m_onRow)
        throw Error(errors::NoCurrentRecord);
    if (index < 0 || index >= m_record.count())
        throw Error(errors::FieldNotFound, QString::number(index));
    return m_buffered ? m_rows.at(m_position).at(index) : m_query.value(index);
}

QVariant Reader::value(const QString &column) const {
    const int index = indexOf(column);
    if (index < 0)
        throw Error(errors::FieldNotFound, column);
    return value(index);
}

bool Reader::isNull(const QString &column) const { return value(column).isNull(); }

bool Reader::hasColumn(const QString &column) const { return indexOf(column) >= 0; }

int Reader::columnCount() const { return m_record.count(); }

QString Reader::columnName(int index) const { return m_record.fieldName(index); }

bool Reader::hasRowSet() const { return m_record.count() > 0; }

// A row the caller stands on is kept as row 0 at position 0, so value() still reads it. Otherwise
// the position is -1, so that next() lands on 0.
int Reader::bufferAll() {
    if (!m_buffered) {
        const int columns = m_record.count();
        const auto rowHere = [&] {
            QVariantList row;
            row.reserve(columns);
            for (int i = 0; i < columns; ++i)
                row << m_query.value(i);
            return row;
        };
        m_rows.clear();
        if (m_onRow)
            m_rows << rowHere();
        if (m_query.isActive()) {
            while (m_query.next())
                m_rows << rowHere();
        }
        const QSqlError error = m_query.lastError();
        m_query.finish();
        m_query = QSqlQuery();
        m_buffered = true;
        m_position = m_onRow ? 0 : -1;
        if (error.type() != QSqlError::NoError)
            throw makeError(error, QString(), m_type, m_secrets);
    }
    // The count includes the current row. If the reader is already buffered and past the end, the
    // position equals the size and from is size + 1, so max clamps -1 to 0.
    const qsizetype from = m_onRow ? m_position : m_position + 1;
    return int(std::max<qsizetype>(0, m_rows.size() - from));
}

// Afterwards next() returns false in both modes: the buffered rows are empty and the query is
// inactive.
void Reader::close() {
    m_onRow = false;
    m_rows.clear();
    m_position = 0;
    m_query.finish();
    m_query = QSqlQuery();
}

} // namespace zp::db
