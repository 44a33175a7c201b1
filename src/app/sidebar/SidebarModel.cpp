/*
 * Builds the sidebar's groups and rows and serves them to Qt views as a two-level tree. A rebuild
 * gathers rows from the mount table, the standard folders and the settings, swaps them in under a
 * model reset, then starts background work for free space and folder checks. Each result comes
 * back on the application's thread, goes into a cache and updates the rows with that path, so the
 * next rebuild starts from known values. An index carries 0 as its internal id for a heading and
 * the group's number plus one for a row; every lookup rests on that encoding.
 */
#include "app/sidebar/SidebarModel.h"

#include "app/access/FolderAccess.h"
#include "app/kit/BackgroundPool.h"
#include "app/kit/PlainText.h"
#include "app/platform/SymbolIcons.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/paths/PathTools.h"
#include "core/platform/StandardFolders.h"
#include "core/settings/Preferences.h"
#include "core/settings/Presets.h"
#include "core/settings/RenamePreset.h"
#include "core/settings/SyncPreset.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>

#include <cmath>

namespace varomel::app {

namespace {


// The name a folder is shown by: its last component, "/" for the root.
std::string lastComponent(const Path& folder) {
    const std::string text = PathTools::lexicallyStandardized(folder).native();
    // The root is answered first, since cutting after its only slash would leave an empty name.
    if (text == "/") return text;
    // "/srv/music" has its last slash at 4, so the text from 5 on, "music", is returned. Without
    // any slash, rfind gives npos, npos + 1 wraps to 0 and the whole text comes back.
    return text.substr(text.rfind('/') + 1);
}

// A colour label: the untranslated tag, which tagTitle() turns into the shown name, and the colour
// of the dot drawn for it.
struct Label {
    const char* tag;
    QColor color;
};

// The colour labels in the order they are shown; the tag is what files carry in user.xdg.tags.
const std::vector<Label>& colorLabels() {
    static const std::vector<Label> labels{{"Red", QColor(0xe5, 0x3e, 0x3e)},    {"Orange", QColor(0xf0, 0x8c, 0x1a)},
                                           {"Yellow", QColor(0xe8, 0xc3, 0x1c)}, {"Green", QColor(0x3d, 0xb0, 0x4b)},
                                           {"Blue", QColor(0x2f, 0x7c, 0xe6)},   {"Purple", QColor(0x9b, 0x55, 0xc9)},
                                           {"Gray", QColor(0x8e, 0x8e, 0x93)}};
    return labels;
}

// Only the shown title is translated; the row keeps the fixed tag beside it in SidebarItem::tag.
// Gray is the fallback, so a label added to colorLabels() needs a branch here or it would be
// titled Gray.
std::string tagTitle(const std::string& tag) {
    if (tag == "Red") return L("Red||colour label");
    if (tag == "Orange") return L("Orange||colour label");
    if (tag == "Yellow") return L("Yellow||colour label");
    if (tag == "Green") return L("Green||colour label");
    if (tag == "Blue") return L("Blue||colour label");
    if (tag == "Purple") return L("Purple||colour label");
    return L("Gray||colour label");
}

// The translated word for a kind, spoken as part of the accessible text. toRaw() below has the
// untranslated counterpart. The switch has no default so that a compiler can point out a kind
// added later; the empty return covers values outside the enum.
std::string kindName(SidebarItem::Kind kind) {
    switch (kind) {
    case SidebarItem::Kind::volume: return L("volume");
    case SidebarItem::Kind::folder: return L("folder");
    case SidebarItem::Kind::favorite: return L("favorite");
    case SidebarItem::Kind::tag: return L("tag");
    case SidebarItem::Kind::renamePreset: return L("rename preset");
    case SidebarItem::Kind::syncPreset: return L("sync preset");
    }
    return {};
}

std::string shownTitle(const SidebarItem& item) {
    // Labels and folder names are anyone's bytes; texts of our own are already readable.
    return item.kind == SidebarItem::Kind::tag ? item.title : DisplayText::visibleName(item.title);
}

// Preset and tag rows are answered inside the switch because they are built without a url.
// Volumes, folders and favourites fall through to the path, which is preceded by the check for a
// missing folder.
std::string toolTip(const SidebarItem& item) {
    switch (item.kind) {
    case SidebarItem::Kind::syncPreset: return L("Sync preset: click to compare its folders");
    case SidebarItem::Kind::renamePreset: return L("Batch Rename preset: click to rename the selection, or drop files here");
    case SidebarItem::Kind::tag: return L("Files tagged “%@”", item.title);
    default: break;
    }
    if (item.isMissing) return L("%@ — can’t be found", item.url.native());
    return DisplayText::displayPath(item.url.native());
}

// Joins title, kind and the optional parts with commas, for example "Backup, volume, 1.5 GB free"
// or "Music, favorite, can’t be found". A row without known free space leaves that part out.
std::string accessibleText(const SidebarItem& item) {
    std::string text = L("%@, %@", shownTitle(item), kindName(item.kind));
    if (item.detail) text += L(", %@ free", *item.detail);
    if (item.isMissing) text += L(", can’t be found");
    return text;
}

}  // namespace

const char* toRaw(SidebarItem::Kind kind) {
    switch (kind) {
    case SidebarItem::Kind::volume: return "volume";
    case SidebarItem::Kind::folder: return "folder";
    case SidebarItem::Kind::favorite: return "favorite";
    case SidebarItem::Kind::tag: return "tag";
    case SidebarItem::Kind::renamePreset: return "rename preset";
    case SidebarItem::Kind::syncPreset: return "sync preset";
    }
    return "";
}

// The functions capture nothing, so copies of them can run on a background thread without reaching
// into the model. `volumes` is the exception in how it is used: volumeRows() calls it directly, so
// reload() waits for it.
SidebarModel::System SidebarModel::System::defaults() {
    System system;
    system.volumes = [] { return Volumes::userVisible(MountTable::current(), Volumes::systemSources()); };
    system.availableCapacity = [](const Path& volume) { return PathTools::availableCapacity(volume); };
    system.checkFolder = [](const Path& folder) {
        return FolderCheck{PathTools::canonicalPath(folder), PathTools::isDirectory(folder)};
    };
    system.home = FolderAccess::homeDirectory();
    return system;
}

// The model starts with no groups; reload() has to be called before there is anything to show.
// `settings` must not be null, as the row builders dereference it unchecked.
SidebarModel::SidebarModel(std::shared_ptr<Settings> settings, System system, QObject* parent)
    : QAbstractItemModel(parent), settings_(std::move(settings)), system_(std::move(system)) {}

// Picks the unit from the unrounded value and rounds only then. 999,700,000 bytes is 0.9997 of a
// gigabyte, so it goes to the last line and rounds to "1000 MB", not to "1.0 GB".
std::string SidebarModel::shortFreeSpace(std::int64_t bytes) {
    const double g = static_cast<double>(bytes) / 1e9;
    // The digits are the interface language's, as in every other size; the decimal separator is
    // a point whatever the user's locale, so the text is built by hand.
    const std::string language = L10n::bundle()->language();
    auto whole = [&](double value) { return DisplayText::digits(std::llround(value), language); };
    auto oneDecimal = [&](double value) {
        // Rounding once to whole tenths keeps both digits consistent: 1.96 becomes 20 tenths and
        // prints "2.0", with the carry already in the whole part. 1.54 becomes 15 tenths and
        // prints "1.5".
        const long long tenths = std::llround(value * 10);
        return DisplayText::digits(tenths / 10, language) + "." + DisplayText::digits(tenths % 10, language);
    };
    if (g >= 1000) return L("%@ TB", oneDecimal(g / 1000));
    if (g >= 10) return L("%@ GB", whole(g));
    if (g >= 1) return L("%@ GB", oneDecimal(g));
    return L("%@ MB", whole(g * 1000));
}

// ---- building

std::vector<SidebarItemPtr> SidebarModel::volumeRows() const {
    std::vector<SidebarItemPtr> rows;
    for (const auto& volume : system_.volumes()) {
        // With personal locations hidden, every mount except the root is skipped.
        if (system_.hidesPersonalLocations && volume.mountPoint.native() != "/") continue;
        auto item = std::make_shared<SidebarItem>();
        item->url = volume.mountPoint;
        item->canonical = volume.mountPoint;  // the kernel gives mount points resolved
        item->title = volume.title;
        item->kind = SidebarItem::Kind::volume;
        item->symbol = volume.isRemovable ? "externaldrive" : "internaldrive";
        item->isEjectable = volume.isRemovable;
        item->device = volume.device;
        // A read-only volume has no room to offer, except the system's own.
        item->showsFreeSpace = !volume.isReadOnly || volume.mountPoint.native() == "/";
        rows.push_back(std::move(item));
    }
    return rows;
}

std::vector<SidebarItemPtr> SidebarModel::standardFolderRows() const {
    using StandardFolders::Folder;
    struct Row {
        Path url;
        std::string title;
        const char* symbol;
    };
    std::vector<Row> table;
    // Only the Home row is left out when personal locations are hidden; the other folders stay,
    // because their titles are fixed words and not the name of the user's folder.
    if (!system_.hidesPersonalLocations) table.push_back({system_.home, lastComponent(system_.home), "house"});
    table.push_back({StandardFolders::path(Folder::desktop, system_.home, system_.configHome), L("Desktop"), "desktop"});
    table.push_back({StandardFolders::path(Folder::documents, system_.home, system_.configHome), L("Documents"), "documents"});
    table.push_back({StandardFolders::path(Folder::downloads, system_.home, system_.configHome), L("Downloads"), "downloads"});
    table.push_back({StandardFolders::applications(), L("Applications"), "applications"});
    std::vector<SidebarItemPtr> rows;
    for (auto& row : table) {
        auto item = std::make_shared<SidebarItem>();
        item->url = row.url;
        item->title = std::move(row.title);
        item->symbol = row.symbol;
        item->kind = SidebarItem::Kind::folder;
        // Has to come after url and kind are set: the cached check is looked up by url, and only a
        // favourite can be marked missing.
        applyKnownCheck(*item);
        rows.push_back(std::move(item));
    }
    return rows;
}

// One row for each stored favourite, in stored order. A favourite whose folder is gone keeps its
// row and is only marked missing, so it does not silently vanish from the list.
std::vector<SidebarItemPtr> SidebarModel::favoriteRows() const {
    std::vector<SidebarItemPtr> rows;
    for (const auto& folder : settings_->favorites()) {
        auto item = std::make_shared<SidebarItem>();
        item->url = folder;
        // The title comes from the path as it was stored, not from the resolved one, so a
        // favourite that is a symbolic link keeps the link's name.
        item->title = lastComponent(folder);
        item->symbol = "folder";
        item->kind = SidebarItem::Kind::favorite;
        applyKnownCheck(*item);
        rows.push_back(std::move(item));
    }
    return rows;
}

std::vector<SidebarItemPtr> SidebarModel::tagRows() const {
    std::vector<SidebarItemPtr> rows;
    for (const auto& label : colorLabels()) {
        auto item = std::make_shared<SidebarItem>();
        item->title = tagTitle(label.tag);
        item->tag = label.tag;
        item->symbol = "dot";
        item->kind = SidebarItem::Kind::tag;
        // The tint is what makes data() paint a coloured dot instead of looking up the row's
        // symbol.
        item->tint = label.color;
        rows.push_back(std::move(item));
    }
    return rows;
}

std::vector<SidebarItemPtr> SidebarModel::presetRows() const {
    std::vector<SidebarItemPtr> rows;
    // Shared by both preset types, which differ here only in kind and symbol. The id is kept on
    // the row because names alone need not tell two presets apart.
    auto add = [&](const Uuid& id, const std::string& name, SidebarItem::Kind kind, const char* symbol) {
        auto item = std::make_shared<SidebarItem>();
        item->title = name;
        item->symbol = symbol;
        item->kind = kind;
        item->presetID = id;
        rows.push_back(std::move(item));
    };
    for (const auto& preset : Presets::load<RenamePreset>(*settings_, Preferences::renamePresetsKey))
        add(preset.id, preset.name, SidebarItem::Kind::renamePreset, "renamePreset");
    for (const auto& preset : Presets::load<SyncPreset>(*settings_, Preferences::syncPresetsKey))
        add(preset.id, preset.name, SidebarItem::Kind::syncPreset, "syncPreset");
    return rows;
}

// Everything is assembled in a local list first, so the views see the old rows until the reset and
// the complete new ones after it. All items are created anew: item and group pointers taken from
// the model earlier no longer match anything in it.
void SidebarModel::reload() {
    std::vector<SidebarGroup> groups;
    auto locations = volumeRows();
    for (auto& row : standardFolderRows()) locations.push_back(std::move(row));
    groups.push_back({L("Locations"), std::move(locations)});
    groups.push_back({L("Favorites"), favoriteRows()});
    groups.push_back({L("Tags"), tagRows()});
    if (auto presets = presetRows(); !presets.empty()) groups.push_back({L("Presets"), std::move(presets)});
    // Last known capacities are filled in before the rows become visible, so the free space does
    // not blink out on a rebuild. A cached nullopt means the last read gave no figure, and the
    // text stays empty.
    for (auto& group : groups)
        for (auto& item : group.items)
            if (item->showsFreeSpace)
                if (auto known = capacities_.find(item->url); known != capacities_.end() && known->second)
                    item->detail = shortFreeSpace(*known->second);
    // The swap must sit between these two calls, since every index handed out before refers to the
    // old groups.
    beginResetModel();
    groups_ = std::move(groups);
    endResetModel();
    // Sent once the new rows can be queried. The two calls after it walk groups_, so they too must
    // follow the swap.
    Q_EMIT rebuilt();
    readCapacities();
    checkFolders();
}

void SidebarModel::readCapacities() {
    // The guard is copied into the tasks but tested and followed only back on the application's
    // thread. A model destroyed during a slow read just has its result dropped.
    QPointer<SidebarModel> self(this);
    for (const auto& group : groups_)
        for (const auto& item : group.items) {
            // insert() both tests and marks: when the volume is already in reading_, its read is
            // still running and no second one starts. Rows built meanwhile lose nothing, as
            // capacityRead() finds them by url.
            if (!item->showsFreeSpace || !reading_.insert(item->url).second) continue;
            const Path volume = item->url;
            // The function is copied into the task, so the worker never touches the model's own
            // members.
            runInBackground([self, volume, read = system_.availableCapacity] {
                auto bytes = read(volume);
                runOnThreadOf(qApp, [self, volume, bytes] {
                    if (self) self->capacityRead(volume, bytes);
                });
            });
        }
}

void SidebarModel::capacityRead(const Path& volume, std::optional<std::int64_t> bytes) {
    // Clearing the mark lets the next reload() read this volume again. A read that never returns
    // leaves its mark set, so a hung mount ties up one task and not one more with every rebuild.
    reading_.erase(volume);
    capacities_[volume] = bytes;
    for (const auto& group : groups_)
        for (const auto& item : group.items) {
            // Matched by url and not by a remembered item, because a reload() may have replaced
            // the rows since the read began.
            if (!item->showsFreeSpace || item->url != volume) continue;
            // A failed read removes an older figure instead of leaving it on show.
            item->detail = bytes ? std::optional(shortFreeSpace(*bytes)) : std::nullopt;
            const QModelIndex index = indexOf(item.get());
            Q_EMIT dataChanged(index, index);
        }
}

// Until its check comes back, a folder is taken to be where it is named and to exist.
void SidebarModel::applyKnownCheck(SidebarItem& item) const {
    // The url as it is spelled is the key, the same one folderChecked() stores under. Without an
    // entry the path is only tidied as text, which needs no disk access.
    const auto known = folderChecks_.find(item.url);
    item.canonical = known != folderChecks_.end() ? known->second.canonical : PathTools::lexicallyStandardized(item.url);
    // Standard folders are never marked missing, whatever their check says; a favourite is, once a
    // check found no folder there.
    item.isMissing = item.kind == SidebarItem::Kind::favorite && known != folderChecks_.end() && !known->second.isFolder;
}

void SidebarModel::checkFolders() {
    QPointer<SidebarModel> self(this);
    for (const auto& group : groups_)
        for (const auto& item : group.items) {
            // Volumes are left out because their mount points already arrive resolved; tags and
            // presets have no folder to check.
            const bool isFolderRow = item->kind == SidebarItem::Kind::folder || item->kind == SidebarItem::Kind::favorite;
            // As in readCapacities(), the insert marks the folder as being checked. If the same
            // folder is both a standard row and a favourite, one check serves both rows.
            if (!isFolderRow || !checking_.insert(item->url).second) continue;
            const Path folder = item->url;
            runInBackground([self, folder, check = system_.checkFolder] {
                auto result = check(folder);
                runOnThreadOf(qApp, [self, folder, result] {
                    if (self) self->folderChecked(folder, result);
                });
            });
        }
}

void SidebarModel::folderChecked(const Path& folder, const FolderCheck& check) {
    // Unmarked before any signal goes out, so a listener that asks isCheckingFolders() no longer
    // counts this folder.
    checking_.erase(folder);
    folderChecks_[folder] = check;
    bool changed = false;
    for (const auto& group : groups_)
        for (const auto& item : group.items) {
            if (item->url != folder || (item->kind != SidebarItem::Kind::folder && item->kind != SidebarItem::Kind::favorite))
                continue;
            // The old values are kept for comparison: a check that confirms what the row already
            // showed causes no repaint and no signal.
            const Path canonical = item->canonical;
            const bool missing = item->isMissing;
            applyKnownCheck(*item);
            if (item->canonical == canonical && item->isMissing == missing) continue;
            changed = true;
            const QModelIndex index = indexOf(item.get());
            Q_EMIT dataChanged(index, index);
        }
    // Sent once after all matching rows are updated, however many of them changed.
    if (changed) Q_EMIT foldersChecked();
}

// ---- lookups

const SidebarGroup* SidebarModel::favoritesGroup() const {
    // The group is recognised by its translated title, so this text must stay the same as the one
    // reload() gives it. The returned pointer points into groups_ and holds until the next
    // reload().
    const std::string title = L("Favorites");
    for (const auto& group : groups_)
        if (group.title == title) return &group;
    return nullptr;
}

SidebarItemPtr SidebarModel::itemAt(const QModelIndex& index) const {
    // Headings have internal id 0 and no item. For rows the id minus one is the group, and both
    // numbers are checked against the current groups before use.
    if (!index.isValid() || index.internalId() == 0) return nullptr;
    const auto group = static_cast<std::size_t>(index.internalId() - 1);
    if (group >= groups_.size() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= groups_[group].items.size())
        return nullptr;
    return groups_[group].items[static_cast<std::size_t>(index.row())];
}

// Searches by identity, not by equal content. An item from before the last reload() is not found
// and gives an invalid index.
QModelIndex SidebarModel::indexOf(const SidebarItem* item) const {
    for (std::size_t g = 0; g < groups_.size(); ++g)
        for (std::size_t i = 0; i < groups_[g].items.size(); ++i)
            if (groups_[g].items[i].get() == item) return createIndex(static_cast<int>(i), 0, static_cast<quintptr>(g + 1));
    return {};
}

QModelIndex SidebarModel::groupIndex(const SidebarGroup* group) const {
    // Compares addresses, so the pointer has to come from this model's own groups; a copied group
    // never matches.
    for (std::size_t g = 0; g < groups_.size(); ++g)
        if (&groups_[g] == group) return createIndex(static_cast<int>(g), 0, quintptr(0));
    return {};
}

const SidebarGroup* SidebarModel::groupOf(const QModelIndex& index) const {
    // The id is one-based, which is why an id equal to the number of groups is still valid.
    if (!index.isValid() || index.internalId() == 0 || index.internalId() > groups_.size()) return nullptr;
    return &groups_[static_cast<std::size_t>(index.internalId() - 1)];
}

// ---- the model

QModelIndex SidebarModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) {
        if (static_cast<std::size_t>(row) >= groups_.size()) return {};
        return createIndex(row, 0, quintptr(0));
    }
    // Rows have no children, so only a heading is accepted as a parent.
    if (parent.internalId() != 0) return {};
    const auto group = static_cast<std::size_t>(parent.row());
    if (group >= groups_.size() || static_cast<std::size_t>(row) >= groups_[group].items.size()) return {};
    // A row in the third group (position 2) gets id 3; parent() subtracts one to get back to
    // heading 2.
    return createIndex(row, 0, static_cast<quintptr>(group + 1));
}

QModelIndex SidebarModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
}

int SidebarModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(groups_.size());
    // A heading answers with the size of its group; a row answers 0, which ends the tree at two
    // levels.
    if (parent.internalId() != 0 || static_cast<std::size_t>(parent.row()) >= groups_.size()) return 0;
    return static_cast<int>(groups_[static_cast<std::size_t>(parent.row())].items.size());
}

int SidebarModel::columnCount(const QModelIndex&) const { return 1; }

bool SidebarModel::hasChildren(const QModelIndex& parent) const {
    // The root and every heading claim children without counting them, so a heading of an empty
    // group does too.
    return !parent.isValid() || parent.internalId() == 0;
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // Headings answer only text and the group flag. ItemRole falls to the default and yields an
    // empty value, which is how the view tells that there is no item.
    if (index.internalId() == 0) {
        const auto& group = groups_[static_cast<std::size_t>(index.row())];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: return qs(group.title);
        case IsGroupRole: return true;
        default: return {};
        }
    }
    const SidebarItemPtr item = itemAt(index);
    if (!item) return {};
    switch (role) {
    case Qt::DisplayRole: return qs(shownTitle(*item));
    case Qt::ToolTipRole: return qs(toolTip(*item));
    case Qt::AccessibleTextRole: return qs(accessibleText(*item));
    case Qt::DecorationRole: return item->tint ? SymbolIcons::dot(*item->tint) : SymbolIcons::symbol(qs(item->symbol));
    case Qt::ForegroundRole:
        if (item->isMissing) return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    case DetailRole: return item->detail ? QVariant(qs(*item->detail)) : QVariant();
    // A bare pointer: the model keeps ownership, and the item may be gone after the next reload()
    // unless someone holds a SidebarItemPtr from itemAt().
    case ItemRole: return QVariant::fromValue(static_cast<const void*>(item.get()));
    case IsGroupRole: return false;
    default: return {};
    }
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Enabled but not selectable, so a heading is drawn normally yet never becomes the selection.
    if (index.internalId() == 0) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace varomel::app
