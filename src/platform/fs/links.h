#pragma once
// Planted links: a symbolic link another user put at a file's name, or on the
// way to its folder, is never written through; a folder is opened once with
// its path checked and then written relative to its descriptor.

#include <QString>

#include <compare>

struct stat;

namespace zp::fs {

// Why writing at path could follow a link another user planted, or "" when
// it cannot: path, or a link it leads through, is a symbolic link owned by
// another user, or any symbolic link in a folder that others can write
// (others, or a group other than the user's own). The user's own links in the
// user's own folders are followed.
QString plantedLinkProblem(const QString &path);

// Why a symbolic link met on the way to a folder must not be followed, or ""
// when it may: the kernel's protected_symlinks rule for every folder of the
// path. Refused: a link owned by neither the user nor root; a link in a
// folder others can write without the sticky bit; in a sticky one, a link
// owned by neither the user nor the folder's owner. linkOwner is the link's
// owner, folder the stat of the folder holding it.
QString folderLinkProblem(const QString &link, unsigned linkOwner, const struct stat &folder);

// What a folder is, whatever its path's spelling: its device and inode.
// Two paths that open one folder (a link to it, a doubled "/") give one.
struct FolderIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool isValid() const { return device != 0 || inode != 0; }
    auto operator<=>(const FolderIdentity &) const = default;
};

// A folder opened by its path, every symbolic link on the way checked with
// folderLinkProblem, and then held by descriptor: the check and the files
// made in it see the same folder, whatever is renamed or planted meanwhile.
class Folder {
public:
    Folder() = default;
    ~Folder();
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    Folder(Folder &&other) noexcept;
    Folder &operator=(Folder &&other) noexcept;

    // Opens path (absolute, or against the working folder). A refused link
    // is logged; on failure *error says why.
    bool open(const QString &path, QString *error = nullptr);
    // The same, a refused link not logged: *refused tells whether the walk
    // met one (the caller says so in its own words).
    bool open(const QString &path, QString *error, bool *refused);
    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    // The path as given (made absolute): how the folder is named to the seam.
    const QString &path() const { return m_path; }
    // path/name.
    QString filePath(const QString &name) const;
    // The opened folder's device and inode (invalid while closed).
    FolderIdentity identity() const;
    // False for a folder held by its path alone: the user may write in it
    // but not read it (a drop box), so it can be neither listed nor synced;
    // its files are made, tested, renamed and removed by name all the same.
    bool readable() const;
    // Syncs the folder so the renames done in it survive a power cut. A
    // folder that is not readable cannot be synced: true, and the log says
    // so once per run for the folder, whatever its spelling.
    bool sync(QString *error = nullptr) const;
    void close();

private:
    int m_fd = -1;
    QString m_path;
};

} // namespace zp::fs
