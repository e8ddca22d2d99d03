#pragma once
// A temporary embedded database with the network's tables and the program's
// schema, the connection settings pointing at it while the fixture lives.

#include "support/dbfixture.h"
#include "support/testsupport.h"

#include <QString>
#include <QVariant>
#include <gtest/gtest.h>

namespace zp::db {
class Connection;
} // namespace zp::db

namespace zp::test {

class NetworkDatabase {
public:
    NetworkDatabase();
    ~NetworkDatabase();
    NetworkDatabase(const NetworkDatabase &) = delete;
    NetworkDatabase &operator=(const NetworkDatabase &) = delete;

    QString serverName() const { return QStringLiteral("sqlite:") + m_folder.file(QStringLiteral("brelvix.db")); }
    const TempFolder &folder() const { return m_folder; }

    void exec(const QString &sql, const QVariantList &values = {}) const;
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const;
    int count(const QString &table, const QString &where = QString(), const QVariantList &values = {}) const;

    // One authorised entity.
    void addEntity(const QString &codigo, const QVariant &descricao = QString(),
                   const QVariant &contribuinte = QString()) const;
    // One equivalence row; an invalid QVariant leaves the column null.
    void addEquivalence(const QString &table, const QString &entity, const QString &partner, const QVariant &nome,
                        const QVariant &activo, const QVariant &directorio = QString(),
                        const QVariant &nomeFicheiro = QString(), const QVariant &codigoExterno = QString()) const;

    // Points the connection settings at a server (restored with the fixture).
    void pointSettingsAt(const QString &server) const;

private:
    TempFolder m_folder;
    QString m_savedServer, m_savedLogin, m_savedPassword, m_savedMode;
};

class NetworkFixture : public ::testing::Test {
protected:
    // Any box a test did not script is answered at once and fails the test.
    UnscriptedDialogs unscripted;
    NetworkDatabase db;
};

} // namespace zp::test
