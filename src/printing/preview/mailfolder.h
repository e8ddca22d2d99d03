#pragma once
// The work folder of the PDF dialog's e-mail destination:
// <temp>/zpontivo-pdf-XXXXXX, the program's own until it removes it. Before
// each use it must still be the folder made (same folder, owned by the user,
// mode 0700, not a link); otherwise a fresh one is made and the old name is
// left alone. Only the files noted with add() are removed, with the folder,
// and never through a link.

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace zp::printing {

class MailWorkFolder {
public:
    MailWorkFolder() = default;
    ~MailWorkFolder(); // remove()
    MailWorkFolder(const MailWorkFolder &) = delete;
    MailWorkFolder &operator=(const MailWorkFolder &) = delete;

    // The folder, checked, or made when missing or no longer ours; "" with
    // reason when none can be made.
    QString path(QString &reason);

    // Notes a file written directly inside the folder (its name).
    void add(const QString &name);

    // Removes the noted files and the folder while it is still the one made;
    // a folder that is not is left alone.
    void remove();

    // The folder of the e-mail destination, removed when the program ends.
    static MailWorkFolder &shared();

private:
    bool stillOurs() const;

    QString m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    QStringList m_names;
};

} // namespace zp::printing
