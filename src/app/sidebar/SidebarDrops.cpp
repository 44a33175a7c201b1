/*
 * Handles drags that start in the sidebar and drops that land on it. `dragData` writes the
 * payload: a URI list for any folder row, plus the row's index for a favourite, which is how a
 * reordering is later told from folders being added. `validateDrop` turns payload, target and
 * modifier keys into a drop action and may adjust the target. `acceptDrop` runs that check again,
 * then either rewrites the favourites in the settings or hands the files to the delegate.
 */
#include "app/sidebar/SidebarViewController.h"

#include "app/pane/PaneDrop.h"
#include "app/sidebar/SidebarModel.h"
#include "core/paths/PathTools.h"
#include "core/settings/Preferences.h"

#include <QMimeData>

#include <algorithm>
#include <charconv>

namespace varomel::app {

namespace {

const QString uriListType = QStringLiteral("text/uri-list");

bool allRealDirectories(const std::vector<Path>& urls) {
    // An empty list must fail here, since `all_of` alone would be true for it.
    return !urls.empty() && std::all_of(urls.begin(), urls.end(), [](const Path& url) { return PathTools::isRealDirectory(url); });
}

bool isFolderRow(const SidebarItem& item) {
    return item.kind == SidebarItem::Kind::volume || item.kind == SidebarItem::Kind::folder ||
           item.kind == SidebarItem::Kind::favorite;
}

}  // namespace

// The whole text has to be a number: "3" and "+3" give 3, while "3x", "+" and an empty text give
// nothing. The plus is skipped by hand because `from_chars` refuses it. The range isn't checked
// here; `acceptDrop` does that against the current favourites.
std::optional<int> SidebarViewController::draggedFavoriteIndex(const QMimeData* data) {
    if (!data || !data->hasFormat(QString::fromLatin1(favoriteIndexType))) return std::nullopt;
    const QByteArray text = data->data(QString::fromLatin1(favoriteIndexType));
    const char* begin = text.constData();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    int value = 0;
    auto [rest, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || rest != end || begin == end) return std::nullopt;
    return value;
}

std::vector<Path> SidebarViewController::fileURLs(const QMimeData* data) {
    if (!data || !data->hasFormat(uriListType)) return {};
    const QByteArray list = data->data(uriListType);
    return PaneDrop::filesFromUriList(std::string_view(list.constData(), static_cast<std::size_t>(list.size())));
}

QMimeData* SidebarViewController::dragData(const QModelIndex& index) const {
    const SidebarItemPtr item = model_->itemAt(index);
    if (!item || !isFolderRow(*item)) return nullptr;
    auto* data = new QMimeData;
    data->setData(uriListType, QByteArray::fromStdString(PaneDrop::uriListFor({item->url})));
    if (const SidebarGroup* favorites = model_->favoritesGroup(); favorites && item->kind == SidebarItem::Kind::favorite) {
        // Compares the shared pointers, so the very row being dragged is found even when another
        // has the same folder.
        const auto found = std::find(favorites->items.begin(), favorites->items.end(), item);
        if (found != favorites->items.end())
            data->setData(QString::fromLatin1(favoriteIndexType), QByteArray::number(found - favorites->items.begin()));
    }
    return data;
}

Qt::DropAction SidebarViewController::validateDrop(const QMimeData* data, SidebarDropTarget& target,
                                                   Qt::KeyboardModifiers modifiers) const {
    const SidebarGroup* favorites = model_->favoritesGroup();
    const bool favoriteDrag = draggedFavoriteIndex(data).has_value();
    if (!target.item && target.group && target.group == favorites) {
        // A `childIndex` of -1 means onto the target itself, any other value a gap between its
        // rows. In a gap, a dragged favourite is moved and real folders are linked.
        if (target.childIndex != -1) {
            if (favoriteDrag) return Qt::MoveAction;
            return allRealDirectories(fileURLs(data)) ? Qt::LinkAction : Qt::IgnoreAction;
        }
        // Onto the heading: added at the end.
        if (favoriteDrag || !allRealDirectories(fileURLs(data))) return Qt::IgnoreAction;
        // Written back into the caller's target, so that the drop goes in after the last
        // favourite.
        target.childIndex = static_cast<int>(favorites->items.size());
        return Qt::LinkAction;
    }
    if (!target.item) return Qt::IgnoreAction;
    const SidebarItem& row = *target.item;
    if (row.kind == SidebarItem::Kind::renamePreset && target.childIndex == -1)
        return !favoriteDrag && !fileURLs(data).empty() ? Qt::CopyAction : Qt::IgnoreAction;
    if (target.childIndex != -1 || row.isMissing || !isFolderRow(row) || favoriteDrag) return Qt::IgnoreAction;
    const auto urls = fileURLs(data);
    if (urls.empty()) return Qt::IgnoreAction;
    const Path destination = PathTools::lexicallyStandardized(row.url);
    // One dropped item that is the destination folder itself refuses the whole drop.
    for (const auto& url : urls)
        if (PathTools::lexicallyStandardized(url) == destination) return Qt::IgnoreAction;
    // Shift moves, as in the panes; otherwise the items are copied.
    return modifiers & Qt::ShiftModifier ? Qt::MoveAction : Qt::CopyAction;
}

bool SidebarViewController::acceptDrop(const QMimeData* data, const SidebarDropTarget& proposed,
                                       Qt::KeyboardModifiers modifiers) {
    // A copy, because `validateDrop` may change the target's index.
    SidebarDropTarget target = proposed;
    if (validateDrop(data, target, modifiers) == Qt::IgnoreAction) return false;
    if (!target.item) {
        auto favorites = settings().favorites();
        const auto count = static_cast<int>(favorites.size());
        // The index was made against the sidebar's rows, the insertion happens in the settings'
        // list; anything outside that list goes to its end.
        const int insertion = target.childIndex < 0 || target.childIndex > count ? count : target.childIndex;
        if (auto dragged = draggedFavoriteIndex(data); dragged && *dragged >= 0 && *dragged < count) {
            const Path moved = favorites[static_cast<std::size_t>(*dragged)];
            favorites.erase(favorites.begin() + *dragged);
            // Erasing shifts later entries down by one. With A B C D, moving index 0 to gap 3
            // inserts at 2 and gives B C A D; moving index 3 to gap 1 needs no correction and
            // gives A D B C.
            favorites.insert(favorites.begin() + (*dragged < insertion ? insertion - 1 : insertion), moved);
            settings().setFavorites(favorites);
            return true;
        }
        std::vector<Path> added;
        for (const auto& url : fileURLs(data)) {
            // Folders that are favourites already, or that occur twice in the payload, are passed
            // over; the rest keep their order. If none is left, the drop is declined and the
            // settings stay untouched.
            if (!PathTools::isRealDirectory(url) || settings().isFavorite(url)) continue;
            if (std::find(added.begin(), added.end(), url) == added.end()) added.push_back(url);
        }
        if (added.empty()) return false;
        favorites.insert(favorites.begin() + insertion, added.begin(), added.end());
        settings().setFavorites(favorites);
        return true;
    }
    const SidebarItem& row = *target.item;
    if (row.kind == SidebarItem::Kind::renamePreset) {
        if (delegate_ && row.presetID) delegate_->sidebarRunPreset(*row.presetID, fileURLs(data));
        return true;
    }
    // Shift is read from the same modifiers as in `validateDrop`, so the flag agrees with the
    // action it returned.
    if (delegate_) delegate_->sidebarDrop(fileURLs(data), row.url, modifiers & Qt::ShiftModifier);
    return true;
}

}  // namespace varomel::app
