#pragma once

#include "app/kit/Dialogs.h"
#include "app/platform/VolumeEject.h"
#include "app/sidebar/SidebarItem.h"
#include "app/sidebar/SidebarModel.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QMimeData;
class QModelIndex;

namespace varomel::app {

class CommandActions;
class SidebarOutlineView;

// Where a drop lands: on a row (`item`), or between the rows of a group (`group` and the index
// of the gap, `childIndex`), or on a group's heading (`group`, childIndex -1).
struct SidebarDropTarget {
    const SidebarGroup* group = nullptr;
    SidebarItemPtr item;
    int childIndex = -1;
};

// What the sidebar asks of the window that holds it.
class SidebarDelegate {
public:
    virtual ~SidebarDelegate() = default;
    virtual void sidebarOpen(const Path& folder, SidebarOpenMode mode) = 0;
    // A preset row was opened (no files), or files were dropped on a rename preset row.
    virtual void sidebarRunPreset(const Uuid& id, const std::vector<Path>& files) = 0;
    virtual void sidebarDrop(const std::vector<Path>& urls, const Path& into, bool move) = 0;
    virtual void sidebarGiveBackKeyboard() = 0;
    virtual void sidebarFindTag(const std::string& tag) = 0;
    // The active pane shows the item in its folder, selected.
    virtual void sidebarReveal(const Path& url) = 0;
};

// The sidebar at the top of the main window's sidebar column: the outline of places with its
// clicks, keys and context menu, the highlight of the active folder, the prompt for a favourite
// that has gone, and ejecting volumes.
class SidebarViewController : public QWidget {
    Q_OBJECT
public:
    // What the sidebar asks of the system: where its rows come from, and how volumes are ejected.
    struct System {
        SidebarModel::System places;
        std::function<void(const std::string& device, VolumeEject::Done done)> ejectVolume;
        static System defaults();
    };

    // `settings` hold the favourites and presets the rows show (the window's).
    explicit SidebarViewController(std::shared_ptr<Settings> settings, System system = System::defaults(),
                                   QWidget* parent = nullptr);

    void setDelegate(SidebarDelegate* delegate) { delegate_ = delegate; }
    void setDialogs(const Dialogs& dialogs) { dialogs_ = dialogs; }
    SidebarModel* model() const { return model_; }
    Settings& settings() const { return model_->settings(); }
    SidebarOutlineView* outlineView() const { return outline_; }

    // Rebuilds every group and highlights the active folder again.
    void reload();
    // The active pane's folder; its row becomes the selected one (none when no row shows it).
    void setCurrentDirectory(const std::optional<Path>& folder);
    void highlightCurrentDirectory();

    // Opens the selected row as a click with these keys would.
    void openSelection(Qt::KeyboardModifiers modifiers);
    // Alt or Shift: the other pane; Ctrl: a new tab; none: the active pane. Alt and Shift win.
    void open(const SidebarItem& item, Qt::KeyboardModifiers modifiers);
    void eject(const SidebarItem& item);
    void giveBackKeyboard();
    // Selects the first row that is not a group heading, when none is selected.
    void selectFirstRowIfNone();

    // The context menu of the row at `index`, built afresh from the window's actions, each sent
    // with the row it stands for (`commandObject`); empty for headings, tags and space, and
    // without the window's actions.
    QMenu* contextMenu(const QModelIndex& index);
    void setCommandActions(CommandActions* actions) { actions_ = actions; }
    // What a command of the row's menu is sent with: the row's folder as its path's bytes, or a
    // preset row's id as text.
    static QVariant commandObject(const SidebarItem& item);
    // The row that a command sent with `object` acts on; none when the sidebar shows no such row
    // any more, or none the command can act on (a volume that can't be ejected).
    SidebarItemPtr commandItem(const QString& id, const QVariant& object) const;
    void removePreset(const SidebarItem& item);

    // Drag and drop. A favourite dragged within the sidebar carries its place among the favourites
    // as decimal text under this type.
    static constexpr const char* favoriteIndexType = "application/x-varomel-favorite-index";
    static std::optional<int> draggedFavoriteIndex(const QMimeData* data);
    static std::vector<Path> fileURLs(const QMimeData* data);
    // What dragging the row out carries: its folder as a file URL, and a favourite's place.
    // None for headings, labels and presets.
    QMimeData* dragData(const QModelIndex& index) const;
    // What a drop at `target` would do (none when refused); a drop on the Favorites heading is
    // moved to the end of the group. Shift moves files dropped on a folder; otherwise they are copied.
    Qt::DropAction validateDrop(const QMimeData* data, SidebarDropTarget& target, Qt::KeyboardModifiers modifiers) const;
    bool acceptDrop(const QMimeData* data, const SidebarDropTarget& target, Qt::KeyboardModifiers modifiers);

private:
    void offerToRemoveMissing(const SidebarItem& item);

    std::function<void(const std::string& device, VolumeEject::Done done)> ejectVolume_;
    SidebarDelegate* delegate_ = nullptr;
    CommandActions* actions_ = nullptr;
    Dialogs dialogs_;
    SidebarModel* model_;
    SidebarOutlineView* outline_;
    std::optional<Path> currentDirectory_;
};

}  // namespace varomel::app
