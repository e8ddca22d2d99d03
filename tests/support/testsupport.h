#pragma once
// Small helpers shared by the test folders.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace zp::test {

// A private temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const;
    QByteArray read(const QString &name) const;

private:
    QTemporaryDir m_dir;
};

} // namespace zp::test
