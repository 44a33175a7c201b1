#pragma once

#include "app/platform/Volumes.h"
#include "app/sidebar/SidebarItem.h"
#include "core/settings/Settings.h"

#include <QAbstractItemModel>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace varomel::app {

// The sidebar's rows: Locations (volumes and the standard folders), Favorites, Tags, and Presets
// when there are any. Groups are the top level; rows are their children. Nothing here waits for
// the disk: volume capacities, and the real paths of folders and whether favourites still exist,
// are read on the background pool, so a volume that does not answer (a hung network mount) never
// holds up the window. Its row shows what was last known (no free space, not missing) until it
// answers.
class SidebarModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        ItemRole = Qt::UserRole + 1,  // QVariant of the row's SidebarItem pointer; none on groups
        DetailRole,                   // the free-space text, when there is one
        IsGroupRole,
    };

    struct FolderCheck {
        Path canonical;  // the real path, to find the active folder's row
        bool isFolder = false;
    };
    // Where the rows come from. Capacities and folder checks are called on the background pool.
    struct System {
        std::function<std::vector<Volumes::Volume>()> volumes;
        std::function<std::optional<std::int64_t>(const Path& volume)> availableCapacity;
        std::function<FolderCheck(const Path& folder)> checkFolder;
        Path home;
        std::optional<Path> configHome;  // where user-dirs.dirs is looked for (the XDG default when none)
        // Only the root volume and no home folder (screenshots that must show nothing of the user).
        bool hidesPersonalLocations = false;
        // The mount table, the disk and the user's own folders.
        static System defaults();
    };

    // `settings` are where the favourites and the presets are kept (the window's).
    explicit SidebarModel(std::shared_ptr<Settings> settings, System system = System::defaults(),
                          QObject* parent = nullptr);

    // Rebuilds every group from the sources; capacities follow as they are read.
    void reload();

    const std::vector<SidebarGroup>& groups() const { return groups_; }
    Settings& settings() const { return *settings_; }
    // Whether a folder row still waits for its check.
    bool isCheckingFolders() const { return !checking_.empty(); }
    const SidebarGroup* favoritesGroup() const;
    SidebarItemPtr itemAt(const QModelIndex& index) const;
    QModelIndex indexOf(const SidebarItem* item) const;
    QModelIndex groupIndex(const SidebarGroup* group) const;
    // The group of a row; none for headings.
    const SidebarGroup* groupOf(const QModelIndex& index) const;

    // "1000 MB", "1.5 GB", "10 GB", "1.0 TB": decimal units, one decimal below ten of a unit.
    static std::string shortFreeSpace(std::int64_t bytes);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    // The rows were rebuilt (not sent for capacities arriving).
    void rebuilt();
    // A folder row's real path, or whether a favourite exists, changed as its check came back.
    void foldersChecked();

private:
    std::vector<SidebarItemPtr> volumeRows() const;
    std::vector<SidebarItemPtr> standardFolderRows() const;
    std::vector<SidebarItemPtr> favoriteRows() const;
    std::vector<SidebarItemPtr> tagRows() const;
    std::vector<SidebarItemPtr> presetRows() const;
    void readCapacities();
    void capacityRead(const Path& volume, std::optional<std::int64_t> bytes);
    void applyKnownCheck(SidebarItem& item) const;
    void checkFolders();
    void folderChecked(const Path& folder, const FolderCheck& check);

    std::shared_ptr<Settings> settings_;
    System system_;
    std::vector<SidebarGroup> groups_;
    std::map<Path, std::optional<std::int64_t>> capacities_;  // the last known, shown at once on a rebuild
    std::set<Path> reading_;                                   // never two reads of one volume at once
    std::map<Path, FolderCheck> folderChecks_;                 // the last known, shown at once on a rebuild
    std::set<Path> checking_;                                  // never two checks of one folder at once
};

}  // namespace varomel::app
