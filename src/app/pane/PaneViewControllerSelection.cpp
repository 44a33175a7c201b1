/*
 * Reads and changes the file table's selection, writes the status line from it, and handles the
 * filter field. Selected rows come from the table as runs of first and last row, and the model
 * turns a row into an item. Counts, bytes and the focused row are gathered once into summary_ and
 * served from there while it is set. Changes go the other way: a vector with one mark for each row
 * is built and handed to the table in one call, and updateStatus follows.
 */
#include "app/pane/PaneViewController.h"

#include "app/kit/PlainText.h"
#include "app/pane/FileTableModel.h"
#include "app/pane/PaneHeaderView.h"
#include "app/pane/PaneStatusView.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>


namespace varomel::app {

std::vector<FileItem> PaneViewController::selectedItems() const {
    std::vector<FileItem> out;
    if (showsBreakdown()) return out;
    // The count comes from the cached summary, or fills it, so the vector is sized before the
    // items are copied.
    out.reserve(static_cast<size_t>(selectionSummary().count));
    for (const auto& [first, last] : tableView_->selectedRuns())
        for (int r = first; r <= last; ++r)
            if (!model_->item(r).isParentLink) out.push_back(model_->item(r));
    return out;
}

// Stops copying at the limit, so a caller that needs a few items does not pay for a selection of
// many thousands. The result may be shorter than the limit.
std::vector<FileItem> PaneViewController::firstSelectedItems(std::size_t limit) const {
    std::vector<FileItem> out;
    if (showsBreakdown()) return out;
    for (const auto& [first, last] : tableView_->selectedRuns())
        for (int r = first; r <= last && out.size() < limit; ++r)
            if (!model_->item(r).isParentLink) out.push_back(model_->item(r));
    return out;
}

std::optional<FileItem> PaneViewController::focusedItem() const {
    const int r = selectionSummary().focusedRow;
    // The row is checked against the model because the table may have no focused row, or the
    // summary may hold a row from a longer list. The parent row can be returned here, so callers
    // test for it.
    if (r < 0 || r >= model_->count()) return std::nullopt;
    return model_->item(r);
}

// Gathers count, folders, bytes, first row and focused row in one pass and keeps them in summary_.
// Later calls return the kept value without touching the table, so whatever changes the selection
// or the rows has to empty summary_ first. The reference points into summary_ and is good only
// until then.
const PaneViewController::SelectionSummary& PaneViewController::selectionSummary() const {
    if (summary_) return *summary_;
    SelectionSummary summary;
    if (!showsBreakdown()) {
        const PaneTab& tab = activeTab();
        // An item with no size of its own, such as a folder, adds bytes only if it was measured in
        // this tab. The check for an empty map spares building a path for each item when nothing
        // was measured.
        auto add = [&](const FileItem& item) {
            ++summary.count;
            if (item.isDirectory) ++summary.folders;
            if (item.size) summary.bytes += *item.size;
            else if (tab.folderSizes.empty()) return;
            else if (auto measured = tab.folderSizes.find(item.url()); measured != tab.folderSizes.end())
                summary.bytes += measured->second;
        };
        const auto runs = tableView_->selectedRuns();
        long long rows = 0;
        for (const auto& [first, last] : runs) rows += last - first + 1;
        // Rows sorted by another column than the listing's stand in an order of their own: many
        // rows are read in the listing's order instead, one pass through memory and not a jump
        // for each row.
        if (rows > 4096 && rows > static_cast<long long>(tab.items.size() / 16)) {
            std::vector<bool> marked(tab.items.size(), false);
            for (const auto& [first, last] : runs)
                for (int r = first; r <= last; ++r)
                    if (auto index = model_->listingIndex(r); index && *index < marked.size()) marked[*index] = true;
            for (std::size_t k = 0; k < marked.size(); ++k)
                if (marked[k]) add(tab.items[k]);
            // The pass above runs in the listing's order and cannot tell which row comes first on
            // screen, so that row is looked up here. The search ends at the first row that is not
            // the parent row.
            for (const auto& [first, last] : runs)
                for (int r = first; r <= last && summary.firstRow < 0; ++r)
                    if (!model_->item(r).isParentLink) summary.firstRow = r;
        } else {
            for (const auto& [first, last] : runs) {
                for (int r = first; r <= last; ++r) {
                    const FileItem& item = model_->item(r);
                    if (item.isParentLink) continue;
                    if (summary.firstRow < 0) summary.firstRow = r;
                    add(item);
                }
            }
        }
        summary.focusedRow = tableView_->focusedRow();
    }
    summary_ = summary;
    return *summary_;
}

std::set<std::string> PaneViewController::selectedNames() const {
    std::set<std::string> names;
    for (const auto& [first, last] : tableView_->selectedRuns()) {
        for (int r = first; r <= last; ++r) {
            const FileItem& item = model_->item(r);
            // The end of the set is given as a hint: when rows stand in the set's own order, each
            // insert is cheap. In another order the hint is merely useless, and the result is the
            // same.
            if (!item.isParentLink) names.insert(names.end(), item.name);
        }
    }
    return names;
}

// Selects by name, so a selection survives a new listing in which rows have moved. Names that are
// no longer listed are passed over, and an empty set clears the selection. The first match becomes
// the focused row and is scrolled into view; with no match, -1 is passed on and nothing scrolls.
void PaneViewController::select(const std::set<std::string>& names) {
    std::vector<bool> marked(static_cast<size_t>(model_->count()), false);
    int first = -1;
    if (!names.empty()) {
        for (int r = 0; r < model_->count(); ++r) {
            const FileItem& item = model_->item(r);
            if (item.isParentLink || !names.count(item.name)) continue;
            marked[static_cast<size_t>(r)] = true;
            if (first < 0) first = r;
        }
    }
    tableView_->selectMarkedRows(marked, first);
    if (first >= 0) tableView_->scrollTo(model_->index(first, 0));
    updateStatus();
}

void PaneViewController::selectMatching(const WildcardPattern& pattern, bool select) {
    // The row the keyboard works from stays where it was when it stays selected.
    const int focused = tableView_->focusedRow();
    std::vector<bool> marked = tableView_->selectedRowMarks();
    // The copy is needed below, where the number of rows selected before the pattern was applied
    // counts, not the number after it.
    const std::vector<bool> before = marked;
    bool matched = false;
    for (int r = model_->hasParentRow() ? 1 : 0; r < model_->count(); ++r)
        if (pattern.matches(model_->item(r).name)) {
            marked[static_cast<size_t>(r)] = select;
            matched = true;
        }
    // A lone row under the cursor is where the keyboard stands, not a choice: "*.jpg" selects the
    // pictures, not the pictures and the file the cursor was on. With nothing matched, the
    // cursor's row stays as it was.
    if (select && matched && focused >= 0 && std::count(before.begin(), before.end(), true) == 1 &&
        !pattern.matches(model_->item(focused).name))
        marked[static_cast<size_t>(focused)] = false;
    tableView_->selectMarkedRows(marked, focused);
    updateStatus();
}

void PaneViewController::invertSelection() {
    std::vector<bool> marked = tableView_->selectedRowMarks();
    marked.flip();
    // The parent row is row 0 and is normally unselected, so the flip would have selected it.
    if (model_->hasParentRow() && !marked.empty()) marked[0] = false;
    tableView_->selectMarkedRows(marked);
    updateStatus();
}

void PaneViewController::deselectAll() {
    tableView_->clearSelection();
    updateStatus();
}

double PaneViewController::scrollOffset() const { return tableView_->verticalScrollBar()->value(); }

void PaneViewController::updateStatus() {
    const PaneTab& tab = activeTab();
    // The parent row is not an item: 13 rows with a parent row, out of a listing of 40, read as 12
    // items, filtered from 40.
    const long long shown = model_->count() - (model_->hasParentRow() ? 1 : 0);
    const SelectionSummary& selected = selectionSummary();
    std::string text;
    if (selected.count == 0) text = L("%lld items", shown);
    else text = L("%lld of %lld selected, %@", selected.count, shown, DisplayText::byteCount(selected.bytes));
    if (!tab.filter.empty()) text += " " + L("(filtered from %lld)", static_cast<long long>(tab.items.size()));
    if (auto notice = loader_->noticeFor(tab.directory)) text = *notice + " \u00B7 " + text;
    statusView_->selectionLabel()->setText(qs(DisplayText::visibleText(text)));
}

// ---- focus and filter

void PaneViewController::focusFilter() {
    if (window()) header_->filterField()->setFocus(Qt::ShortcutFocusReason);
}

void PaneViewController::filterChanged(const QString& text) {
    // The text is stored in the tab, so each tab keeps its own filter, and the rows are listed
    // again under it.
    activeTab().filter = text.toStdString();
    relistKeepingSelection(std::nullopt);
}

// Return and Down Arrow go to the list; Escape empties the field, or goes to the list when it
// is empty already. Other keys edit the field.
bool PaneViewController::filterFieldCommand(int key) {
    QLineEdit* field = header_->filterField();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down: focusTable(); return true;
    case Qt::Key_Escape:
        if (field->text().isEmpty()) focusTable();
        else field->clear();
        return true;
    default: return false;
    }
}

// Does nothing without a filter; otherwise it empties the field and leaves the tab's own filter
// text alone.
void PaneViewController::fileTableCancel(FileTableView*) {
    if (activeTab().filter.empty()) return;
    header_->filterField()->clear();
}

}  // namespace varomel::app
