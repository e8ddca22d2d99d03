#pragma once
// Small helpers shared by the test folders.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <sys/types.h>
#include <vector>

class QWidget;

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

// Plays another user, with a primary group (the first) and others of
// theirs, for the scope: effective ids only, so root comes back; a child
// forked meanwhile is that user too.
class AsUser {
public:
    AsUser(uid_t uid, const std::vector<gid_t> &groups);
    ~AsUser();
    AsUser(const AsUser &) = delete;
    AsUser &operator=(const AsUser &) = delete;
    bool playing() const { return m_playing; }

private:
    std::vector<gid_t> m_saved;
    bool m_playing = false;
};

// The warnings of the given logging categories (none given: of every one)
// written while the object lives, from any thread; the newest object
// collects, and the one before it again once it ends.
class LoggedWarnings {
public:
    explicit LoggedWarnings(QList<QByteArray> categories = {});
    ~LoggedWarnings();
    LoggedWarnings(const LoggedWarnings &) = delete;
    LoggedWarnings &operator=(const LoggedWarnings &) = delete;
    // What was logged; read it once the work that logs has ended.
    QStringList lines;
    // How many lines hold text.
    int mentioning(const QString &text) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);
    QList<QByteArray> m_categories;
    LoggedWarnings *m_outer = nullptr;
    QtMessageHandler m_previous = nullptr;
};

// The captions a window shows cut: each label, check box, option button,
// push button, combo box and list header shown in the window whose text
// needs more room than its control gives it, and the title of a top-level
// window narrower than its title bar needs. A word-
// wrapped label counts as cut when its lines need more height than it has.
// Each entry reads: window > control: "caption" needs N px, has M px.
QStringList cutCaptions(const QWidget *window);

// The texts of the combo box named "Combo1" inside a control.
QStringList itemsOf(const QWidget &control);

// A UTF-8 literal as a text.
inline QString u(const char *s) { return QString::fromUtf8(s); }

// Millimetres in twips, in the single precision the print engine keeps.
inline double tw(double mm) { return double(float(mm * 56.7)); }

} // namespace zp::test
