#pragma once

#include "core/model/Path.h"
#include "core/model/Uuid.h"

#include <QColor>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varomel::app {

// Where a folder opened from the sidebar goes.
enum class SidebarOpenMode { activePane = 0, otherPane = 1, newTab = 2 };

// One row of the sidebar. Rows are told apart by identity.
struct SidebarItem {
    enum class Kind { volume, folder, favorite, tag, renamePreset, syncPreset };

    Path url = "/";      // the volume or folder; "/" on tag and preset rows, where nothing uses it
    std::string title;   // bytes as named (a label, a folder name) or a finished text; shown made visible
    std::string symbol;  // the name of its symbol (SymbolIcons)
    Kind kind = Kind::folder;
    std::optional<std::string> detail;  // the free space of a volume
    bool isEjectable = false;
    bool isMissing = false;             // a favourite whose folder is gone
    std::optional<QColor> tint;         // the colour of a label
    std::optional<Uuid> presetID;

    // Kept at the rebuild so that nothing needs asking the disk again.
    Path canonical;            // the real path of `url`, to find the active folder's row
    std::string tag;           // a label's tag as files carry it (the English name)
    std::string device;        // the device of a volume, for ejecting it
    bool showsFreeSpace = false;  // a volume whose free space is shown once read
};

// The kind's raw value, also the key of its spoken name.
const char* toRaw(SidebarItem::Kind kind);

using SidebarItemPtr = std::shared_ptr<SidebarItem>;

struct SidebarGroup {
    std::string title;
    std::vector<SidebarItemPtr> items;
};

}  // namespace varomel::app
