/*
 * Drives the sidebar of the live main window through one coroutine: it writes favourites to the
 * settings, reads them back as rows of the sidebar's model, and acts on those rows by selection,
 * drops and keys. The steps depend on their order. Two drags leave the list as it began, opening
 * the missing favourite shortens it to two, the pane and keyboard checks use what remains, and the
 * list is emptied before the tag rows are tried. Between steps the coroutine polls a condition, so
 * folder loads and jobs can finish on the event loop.
 */
#include "app/commands/Commands.h"
#include "app/jobs/Jobs.h"
#include "app/pane/FileTableView.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/tools/SearchModel.h"
#include "app/tools/SearchWindowController.h"
#include "app/window/MainWindowController.h"
#include "app/sidebar/SidebarModel.h"
#include "app/sidebar/SidebarOutlineView.h"
#include "app/sidebar/SidebarViewController.h"
#include "core/help/KeyTable.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"

#include <QAccessible>
#include <QApplication>
#include <QMimeData>
#include <QPointer>

#include <filesystem>
#include <memory>

namespace varomel::app::SelfTest {

namespace {

std::vector<std::string> paths(const std::vector<Path>& folders) {
    std::vector<std::string> texts;
    for (const auto& folder : folders) texts.push_back(folder.native());
    return texts;
}

std::vector<std::string> folderNames(const std::vector<Path>& folders) {
    std::vector<std::string> texts;
    for (const auto& folder : folders) texts.push_back(folder.filename().native());
    return texts;
}

// Copies the group's row pointers, so a caller's list keeps its length and order even if the model
// changes its groups meanwhile. A model without a favourites group gives an empty list, the same
// answer as a group without rows.
std::vector<SidebarItemPtr> favoriteRows(SidebarViewController* sidebar) {
    const SidebarGroup* group = sidebar->model()->favoritesGroup();
    return group ? group->items : std::vector<SidebarItemPtr>{};
}

// Titles are compared exactly, so the caller passes the localized text; the first match wins and
// null means there is none. The pointer refers to the model's own group, so take what is needed
// from it before the groups can change.
const SidebarGroup* groupTitled(SidebarViewController* sidebar, const std::string& title) {
    for (const auto& group : sidebar->model()->groups())
        if (group.title == title) return &group;
    return nullptr;
}

// Makes the row both the current one and the whole selection. ClearAndSelect drops what was
// selected before, so a following openSelection or Return acts on this row alone.
void selectRow(SidebarViewController* sidebar, const SidebarItemPtr& item) {
    const QModelIndex index = sidebar->model()->indexOf(item.get());
    sidebar->outlineView()->selectionModel()->setCurrentIndex(index,
                                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The row's place among the rows the outline shows, counted from the top as a screen reader
// counts them.
int visualRow(QTreeView* outline, const QModelIndex& target) {
    int row = 0;
    // indexBelow steps through rows as displayed, passing over the children of collapsed groups.
    // If the first group is open with three rows, its header is 0 and its third row is 3; a row
    // inside a closed group is not met and gives -1.
    for (QModelIndex index = outline->model()->index(0, 0); index.isValid(); index = outline->indexBelow(index), ++row)
        if (index == target) return row;
    return -1;
}

// What a screen reader says for the row.
std::optional<std::string> spokenName(QTreeView* outline, const QModelIndex& index) {
    const int row = visualRow(outline, index);
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(outline);
    // No answer if the row is not displayed or the outline offers no accessible table; the caller
    // counts that as a failed check.
    if (row < 0 || !tree || !tree->tableInterface()) return std::nullopt;
    QAccessibleInterface* cell = tree->tableInterface()->cellAt(row, 0);
    if (!cell) return std::nullopt;
    return cell->text(QAccessible::Name).toStdString();
}

// Drags the favourite at `from` to the gap before `to`, through the sidebar's own drop handler,
// with what dragging the row out carries.
void dragFavorite(SidebarViewController* sidebar, int from, int to) {
    const auto rows = favoriteRows(sidebar);
    // The sign is tested before the cast, since a negative number turned into std::size_t would
    // become a huge one.
    if (from < 0 || static_cast<std::size_t>(from) >= rows.size()) return;
    // The mime data belongs to this function and is freed after the drop has been handled.
    std::unique_ptr<QMimeData> data(sidebar->dragData(sidebar->model()->indexOf(rows[static_cast<std::size_t>(from)].get())));
    if (!data) return;
    SidebarDropTarget target;
    target.group = sidebar->model()->favoritesGroup();
    // The gap is counted in the list as it stands before the move: among three favourites, 0 is
    // before the first and 3 is after the last.
    target.childIndex = to;
    sidebar->acceptDrop(data.get(), target, Qt::NoModifier);
}

}  // namespace

Task<> sidebarFavoritesChecks(Context context) {
    auto* controller = context.controller;
    QWidget* window = context.window;
    PaneViewController* left = context.left;
    SidebarViewController* sidebar = controller->sidebar();
    if (!window || !sidebar) {
        fail("Sidebar favorites checks could not run");
        co_return;
    }
    // `gone` names a folder these checks do not create, which is what makes the third favourite a
    // missing one.
    const Path l = context.leftFolder, r = context.rightFolder, gone = context.fixture / "Gone";
    const Path b = l / "b.txt", copy = context.slowFolder / "b.txt";

    context.settings->setFavorites({l, r, gone});
    // Whether a favourite's folder exists is learnt off the UI thread, a moment after its row shows.
    co_await waitUntil(5, [&] {
        const auto rows = favoriteRows(sidebar);
        return rows.size() == 3 && rows.back()->isMissing;
    });
    {
        std::vector<std::string> shown;
        std::vector<bool> missing;
        for (const auto& item : favoriteRows(sidebar)) {
            shown.push_back(item->url.native());
            missing.push_back(item->isMissing);
        }
        check(shown == paths({l, r, gone}), "Sidebar lists Favorites in their saved order");
        check(missing == std::vector<bool>{false, false, true}, "A favorite whose folder is gone is marked missing");
    }

    {
        // A planted fault: the new order is not kept, as if the drop were never stored.
        bool reverting = false;
        const std::vector<Path> saved = context.settings->favorites();
        const auto guard = plantedFault() == Fault::favoritesReorderKeepsOrder
                               ? context.settings->addObserver([&reverting, saved, settings = context.settings] {
                                     // The setFavorites below can call this observer again;
                                     // `reverting` ends that inner call. The comparison ignores
                                     // notices that leave the saved order as it was.
                                     if (reverting || settings->favorites() == saved) return;
                                     reverting = true;
                                     settings->setFavorites(saved);
                                     reverting = false;
                                 })
                               : Settings::ObserverId{0};
        // From {l, r, gone}, moving row 0 to gap 3 gives {r, gone, l}; moving row 2 of that to gap
        // 0 gives {l, r, gone} again. Later steps count on this, as they take the last row for the
        // missing one.
        dragFavorite(sidebar, 0, 3);
        const auto firstToEnd = context.settings->favorites();
        dragFavorite(sidebar, 2, 0);
        const auto lastToFront = context.settings->favorites();
        // The observer holds a reference to `reverting`, so it must be gone before this block
        // ends.
        if (guard) context.settings->removeObserver(guard);
        check(paths(firstToEnd) == paths({r, gone, l}) && paths(lastToFront) == paths({l, r, gone}),
              "Dragging a favorite reorders the list " + listText(folderNames(firstToEnd)) + " " +
                  listText(folderNames(lastToFront)));
    }

    {
        const std::string name = "A missing favorite is dimmed, and a screen reader hears its kind";
        SidebarItemPtr missing;
        for (const auto& item : favoriteRows(sidebar))
            if (item->isMissing) missing = item;
        const QModelIndex index = missing ? sidebar->model()->indexOf(missing.get()) : QModelIndex();
        const auto spoken = index.isValid() ? spokenName(sidebar->outlineView(), index) : std::nullopt;
        if (!spoken) {
            fail(name);
        } else {
            // A row without a colour of its own gives an invalid variant, so validity is tested
            // before the brush is compared with the palette's disabled text colour.
            const QVariant ink = index.data(Qt::ForegroundRole);
            const QColor dimmed = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
            check(ink.isValid() && ink.value<QBrush>().color() == dimmed && spoken->find(L("favorite")) != std::string::npos,
                  name);
        }
    }

    // The settings are read straight after openSelection with no wait between, so the answer to
    // its question has to be in place beforehand.
    if (context.automation) context.automation->confirmResponses = {true};
    if (const auto rows = favoriteRows(sidebar); !rows.empty()) {
        selectRow(sidebar, rows.back());
        sidebar->openSelection(Qt::NoModifier);
    }
    check(paths(context.settings->favorites()) == paths({l, r}), "Opening a missing favorite offers to remove it");

    // The left pane is made active first, because the highlight is expected to follow the active
    // pane.
    controller->activate(left, true);
    left->navigate(r);
    co_await waitUntil(5, [&] { return paneShows(left, r); });
    {
        const auto selected = sidebar->outlineView()->selectionModel()->selectedRows();
        // With nothing selected the item is null, and the check fails instead of reading a row
        // that is not there.
        const SidebarItemPtr item = selected.isEmpty() ? nullptr : sidebar->model()->itemAt(selected.front());
        check(item && item->url.native() == r.native(), "The sidebar highlights the active pane’s folder");
    }

    controller->acceptDrop(controller->activePane(), {b}, context.slowFolder, false);
    const bool copied = co_await waitUntil(5, [&] { return std::filesystem::exists(copy); });
    // The source must still exist too: that is what tells a copy from a move.
    check(copied && std::filesystem::exists(b), "Files dropped on a sidebar row are copied there");
    // The copy refreshes both panes when it ends; the keyboard checks start once that has settled.
    co_await waitUntil(5, [&] {
        return !controller->jobs().anyRunning() && !left->isLoading() && !context.right->isLoading();
    });

    controller->performCommand(Commands::focusSidebar, {});
    check(QApplication::focusWidget() == sidebar->outlineView(),
          "Go › Sidebar (" + KeyTable::linuxKey("⌥⌘S") + ") moves the keyboard to the sidebar");
    if (const auto rows = favoriteRows(sidebar); !rows.empty()) {
        // The first favourite is `l` while the pane still shows `r`, so arriving at `l` proves
        // that Return opened the row.
        selectRow(sidebar, rows.front());
        key(window, Qt::Key_Return);
    }
    const bool opened = co_await waitUntil(5, [&] { return paneShows(left, l); });
    check(opened && QApplication::focusWidget() == left->tableView(),
          "Return opens the sidebar row in the active pane and returns the keyboard to it");
    // Return has just given the keyboard back to the pane, so it is sent to the sidebar once more
    // for Esc to have something to leave.
    controller->performCommand(Commands::focusSidebar, {});
    key(window, Qt::Key_Escape);
    check(QApplication::focusWidget() == left->tableView(), "Esc in the sidebar returns the keyboard to the active pane");

    context.settings->setFavorites({});

    const SidebarGroup* tags = groupTitled(sidebar, L("Tags"));
    // The rows are copied out at once, so they stay usable whatever happens to the group later.
    const std::vector<SidebarItemPtr> tagRows = tags ? tags->items : std::vector<SidebarItemPtr>{};
    {
        // An empty list would leave this true; the count of seven in the check rules that out.
        bool tinted = true;
        for (const auto& item : tagRows) tinted = tinted && item->tint.has_value();
        check(tagRows.size() == 7 && tinted, "Sidebar lists the tags with their colors");
    }
    if (tagRows.empty()) co_return;

    const SidebarItemPtr tag = tagRows.front();
    selectRow(sidebar, tag);
    sidebar->openSelection(Qt::NoModifier);
    // The pointer turns null if the window is destroyed during a wait, so each later use tests it
    // first.
    QPointer<SearchWindowController> search = SearchWindowController::shared();
    check(search && search->model().tag() == tag->tag, "Clicking a tag opens Find Files listing that tag");
    co_await waitUntil(5, [&] { return search && !search->model().isSearching(); });
    check(search && withoutIsolates(search->model().status()).find(tag->tag) != std::string::npos,
          "The tag search finishes and reports its result");
    if (search) search->close();
}

}  // namespace varomel::app::SelfTest
