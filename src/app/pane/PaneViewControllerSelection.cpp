#include "app/pane/PaneViewController.h"

#include "app/pane/FileTableModel.h"
#include "app/pane/PaneHeaderView.h"
#include "app/pane/PaneStatusView.h"
#include "core/localization/L10n.h"
#include "core/paths/DisplayText.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>

namespace varomel::app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

std::vector<FileItem> PaneViewController::selectedItems() const {
    std::vector<FileItem> out;
    if (showsBreakdown()) return out;
    auto selected = tableView_->selectionModel()->selectedRows();
    std::vector<int> indexes;
    for (const auto& index : selected) indexes.push_back(index.row());
    std::sort(indexes.begin(), indexes.end());
    for (int r : indexes)
        if (r < model_->count() && !model_->item(r).isParentLink) out.push_back(model_->item(r));
    return out;
}

std::optional<FileItem> PaneViewController::focusedItem() const {
    if (showsBreakdown()) return std::nullopt;
    int r = tableView_->focusedRow();
    if (r < 0 || r >= model_->count()) return std::nullopt;
    return model_->item(r);
}

std::set<std::string> PaneViewController::selectedNames() const {
    std::set<std::string> names;
    for (const auto& index : tableView_->selectionModel()->selectedRows()) {
        if (index.row() >= model_->count()) continue;
        const FileItem& item = model_->item(index.row());
        if (!item.isParentLink) names.insert(item.name);
    }
    return names;
}

void PaneViewController::select(const std::set<std::string>& names) {
    std::vector<int> rows;
    if (!names.empty()) {
        for (int r = 0; r < model_->count(); ++r) {
            const FileItem& item = model_->item(r);
            if (!item.isParentLink && names.count(item.name)) rows.push_back(r);
        }
    }
    tableView_->selectRows(rows);
    if (!rows.empty()) tableView_->scrollTo(model_->index(rows.front(), 0));
    updateStatus();
}

void PaneViewController::selectMatching(const WildcardPattern& pattern, bool select) {
    auto* selection = tableView_->selectionModel();
    std::vector<int> rows;
    for (int r = 0; r < model_->count(); ++r) {
        const FileItem& item = model_->item(r);
        const bool isSelected = selection->isRowSelected(r, {});
        if (item.isParentLink) {
            if (isSelected) rows.push_back(r);
            continue;
        }
        const bool matches = pattern.matches(item.name);
        if (matches ? select : isSelected) rows.push_back(r);
    }
    // The row the keyboard works from stays where it was when it stays selected.
    const int focused = tableView_->focusedRow();
    if (focused >= 0) {
        auto at = std::find(rows.begin(), rows.end(), focused);
        if (at != rows.end()) std::rotate(rows.begin(), at, at + 1);
    }
    tableView_->selectRows(rows);
    updateStatus();
}

void PaneViewController::invertSelection() {
    auto* selection = tableView_->selectionModel();
    std::vector<int> rows;
    for (int r = 0; r < model_->count(); ++r)
        if (!model_->item(r).isParentLink && !selection->isRowSelected(r, {})) rows.push_back(r);
    tableView_->selectRows(rows);
    updateStatus();
}

void PaneViewController::deselectAll() {
    tableView_->clearSelection();
    updateStatus();
}

double PaneViewController::scrollOffset() const { return tableView_->verticalScrollBar()->value(); }

void PaneViewController::updateStatus() {
    const PaneTab& tab = activeTab();
    const long long shown = model_->count() - (model_->hasParentRow() ? 1 : 0);
    const auto selected = selectedItems();
    std::string text;
    if (selected.empty()) {
        text = L("%lld items", shown);
    } else {
        std::int64_t bytes = 0;
        for (const auto& item : selected) {
            if (item.size) bytes += *item.size;
            else if (auto measured = tab.folderSizes.find(item.url); measured != tab.folderSizes.end()) bytes += measured->second;
        }
        text = L("%lld of %lld selected, %@", static_cast<long long>(selected.size()), shown, DisplayText::byteCount(bytes));
    }
    if (!tab.filter.empty()) text += " " + L("(filtered from %lld)", static_cast<long long>(tab.items.size()));
    if (notice_) {
        if (notice_->directory.native() == tab.directory.native()) text = notice_->text + " \u00B7 " + text;
        else notice_.reset();
    }
    statusView_->selectionLabel()->setText(qs(DisplayText::visibleText(text)));
}

// ---- focus and filter

void PaneViewController::focusFilter() {
    if (window()) header_->filterField()->setFocus(Qt::ShortcutFocusReason);
}

void PaneViewController::filterChanged(const QString& text) {
    activeTab().filter = text.toStdString();
    applyListing(selectedNames(), std::nullopt);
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

void PaneViewController::fileTableCancel(FileTableView*) {
    if (activeTab().filter.empty()) return;
    header_->filterField()->clear();
}

}  // namespace varomel::app
