/*
 * Joins the sidebar's model to its outline view and turns what is done with a row into calls on
 * the delegate, the settings or the eject function. Opening goes through open(), which picks the
 * delegate call from the kind of row and the keys held. A menu command travels in two steps:
 * contextMenu packs the row into a plain value with commandObject, and commandItem later looks
 * that value up among the rows of the moment. The highlight follows currentDirectory_.
 */
#include "app/sidebar/SidebarViewController.h"

#include "app/commands/CommandActions.h"
#include "app/commands/Commands.h"
#include "app/errors/ErrorPresenter.h"
#include "app/kit/DialogAnswerer.h"
#include "app/kit/PlainText.h"
#include "app/sidebar/SidebarModel.h"
#include "app/sidebar/SidebarOutlineView.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/paths/PathTools.h"
#include "core/settings/Preferences.h"
#include "core/settings/Presets.h"
#include "core/settings/RenamePreset.h"
#include "core/settings/SyncPreset.h"

#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace varomel::app {

namespace {


// Loads the whole list, drops the entries with this id and writes the list back, even when nothing
// matched. T must be the type stored under `key`, since the list is both read and saved as T.
template <typename T>
void removePresetFrom(Settings& settings, const char* key, const Uuid& id) {
    auto list = Presets::load<T>(settings, key);
    list.erase(std::remove_if(list.begin(), list.end(), [&](const T& preset) { return preset.id == id; }), list.end());
    Presets::save(settings, list, key);
}

}  // namespace

SidebarViewController::System SidebarViewController::System::defaults() {
    return {SidebarModel::System::defaults(), VolumeEject::eject};
}

SidebarViewController::SidebarViewController(std::shared_ptr<Settings> settings, System system, QWidget* parent)
    : QWidget(parent), ejectVolume_(std::move(system.ejectVolume)) {
    setObjectName(QStringLiteral("sidebar"));
    model_ = new SidebarModel(std::move(settings), std::move(system.places), this);
    outline_ = new SidebarOutlineView(this);
    outline_->setModel(model_);
    outline_->sidebar = this;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(outline_);
    // A reset makes the tree view forget which rows are open, so the groups are expanded again.
    // Connected after setModel, so the view's own reset handling runs first.
    connect(model_, &SidebarModel::modelReset, outline_, &QTreeView::expandAll);
    // A folder's real path can arrive after the rebuild: its row lights up then.
    connect(model_, &SidebarModel::foldersChecked, this, &SidebarViewController::highlightCurrentDirectory);
}

void SidebarViewController::reload() {
    model_->reload();
    // Comes after the rebuild, because the row is looked up in the model's new groups.
    highlightCurrentDirectory();
}

void SidebarViewController::setCurrentDirectory(const std::optional<Path>& folder) {
    // Made canonical once here, to compare with each row's canonical path. Without a folder,
    // highlightCurrentDirectory returns early and the selection stays as it is.
    currentDirectory_ = folder ? std::optional(PathTools::canonicalPath(*folder)) : std::nullopt;
    highlightCurrentDirectory();
}

void SidebarViewController::highlightCurrentDirectory() {
    if (!currentDirectory_) return;
    const Path& target = *currentDirectory_;
    // Locations come first, so a standard folder that is also a favourite lights its own row.
    for (const auto& group : model_->groups())
        for (const auto& item : group.items) {
            if (item->kind == SidebarItem::Kind::tag || item->presetID) continue;
            if (item->canonical != target) continue;
            // Replaces the selection with this whole row and moves the current index there too, so
            // openSelection then acts on it.
            outline_->selectionModel()->setCurrentIndex(model_->indexOf(item.get()),
                                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return;
        }
    // No row shows the folder. This clears the selection but leaves the view's current index where
    // it was.
    outline_->selectionModel()->clearSelection();
}

void SidebarViewController::openSelection(Qt::KeyboardModifiers modifiers) {
    const auto rows = outline_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    if (auto item = model_->itemAt(rows.first())) open(*item, modifiers);
}

void SidebarViewController::open(const SidebarItem& item, Qt::KeyboardModifiers modifiers) {
    // Tested before the delegate, as the prompt for a missing folder works without one.
    if (item.isMissing) return offerToRemoveMissing(item);
    if (!delegate_) return;
    if (item.kind == SidebarItem::Kind::tag) return delegate_->sidebarFindTag(item.tag);
    if (item.presetID) return delegate_->sidebarRunPreset(*item.presetID, {});
    // Window managers often keep Alt+click for moving windows, so Shift does the same.
    SidebarOpenMode mode = SidebarOpenMode::activePane;
    // Alt and Shift are tested first, so Ctrl+Shift gives the other pane, not a new tab.
    if (modifiers & (Qt::AltModifier | Qt::ShiftModifier)) mode = SidebarOpenMode::otherPane;
    else if (modifiers & Qt::ControlModifier) mode = SidebarOpenMode::newTab;
    delegate_->sidebarOpen(item.url, mode);
}

void SidebarViewController::giveBackKeyboard() {
    if (delegate_) delegate_->sidebarGiveBackKeyboard();
}

void SidebarViewController::selectFirstRowIfNone() {
    if (!outline_->selectionModel()->selectedRows().isEmpty()) return;
    for (const auto& group : model_->groups())
        if (!group.items.empty()) {
            outline_->selectionModel()->setCurrentIndex(model_->indexOf(group.items.front().get()),
                                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return;
        }
}

void SidebarViewController::offerToRemoveMissing(const SidebarItem& item) {
    const std::string message = L("“%@” can’t be found.", DisplayText::visibleName(item.title));
    // Copied because the box is answered after this call has returned, when `item` may no longer
    // exist.
    const Path url = item.url;
    if (DialogAnswerer* answerer = dialogs_.answerer()) {
        if (answerer->confirm(message)) settings().removeFavorites({url});
        return;
    }
    // A sheet on this window only: the rest of the application goes on meanwhile.
    QMessageBox* box = Dialogs::makeAlert(
        message, L("The folder was moved, renamed or deleted, or its disk isn’t connected.\n%@", url.native()), window());
    QPushButton* remove = box->addButton(qs(L("Remove from Favorites")), QMessageBox::AcceptRole);
    box->addButton(qs(L("Keep")), QMessageBox::RejectRole);
    box->setDefaultButton(remove);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The signal also comes after Keep or Escape, so the clicked button decides; with custom
    // buttons the result code can't be relied on.
    connect(box, &QMessageBox::finished, box, [box, remove, url, settings = &settings()](int) {
        if (box->clickedButton() == remove) settings->removeFavorites({url});
    });
    box->open();
}

void SidebarViewController::eject(const SidebarItem& item) {
    // The result may come after the sidebar is gone: the guarded pointer is then null and the
    // failure is dropped. The title is copied so that the callback doesn't need `item`.
    QPointer<SidebarViewController> self(this);
    const std::string title = DisplayText::visibleName(item.title);
    ejectVolume_(item.device, [self, title](std::optional<std::string> failure) {
        // Success needs nothing more: the mount table changes and the sidebar rebuilds.
        if (!self || !failure) return;
        ErrorPresenter::presentMessage(self->dialogs_, L("“%@” couldn’t be ejected.", title), *failure, self->window());
    });
}

void SidebarViewController::removePreset(const SidebarItem& item) {
    if (!item.presetID) return;
    // The kind picks both the preset type and the settings key, which must go together; a preset
    // row of any other kind is looked for among the sync presets.
    if (item.kind == SidebarItem::Kind::renamePreset) removePresetFrom<RenamePreset>(settings(), Preferences::renamePresetsKey, *item.presetID);
    else removePresetFrom<SyncPreset>(settings(), Preferences::syncPresetsKey, *item.presetID);
}

// The value's type tells the two cases apart: commandItem refuses text for a folder command and
// bytes for removing a preset.
QVariant SidebarViewController::commandObject(const SidebarItem& item) {
    if (item.presetID) return QString::fromStdString(item.presetID->string());
    // Paths are bytes; kept as bytes, any name survives the round trip.
    return QByteArray::fromStdString(item.url.native());
}

// Searches the current rows, since the sidebar may have been rebuilt after the menu was made. A
// row that fails a test is skipped rather than ending the search, because another row can show the
// same folder.
SidebarItemPtr SidebarViewController::commandItem(const QString& id, const QVariant& object) const {
    const bool preset = id == Commands::removePreset;
    if (object.typeId() != (preset ? QMetaType::QString : QMetaType::QByteArray)) return nullptr;
    const std::optional<Uuid> presetID = preset ? Uuid::parse(object.toString().toStdString()) : std::nullopt;
    const Path url(object.toByteArray().toStdString());
    for (const auto& group : model_->groups())
        for (const auto& item : group.items) {
            if (preset) {
                // The first test matters: an id that can't be parsed is empty, and would otherwise
                // equal the empty id of a row that isn't a preset.
                if (item->presetID && item->presetID == presetID) return item;
                continue;
            }
            if (item->presetID || item->kind == SidebarItem::Kind::tag || item->url != url) continue;
            // For a folder listed both as a favourite and as an ejectable volume, the favourite is
            // passed over and the volume found.
            if (id == Commands::ejectVolume && !(item->kind == SidebarItem::Kind::volume && item->isEjectable)) continue;
            if (id == Commands::addPlaceToFavorites && settings().isFavorite(item->url)) continue;
            if (id != Commands::ejectVolume && id != Commands::addPlaceToFavorites && item->isMissing) continue;
            return item;
        }
    return nullptr;
}

QMenu* SidebarViewController::contextMenu(const QModelIndex& index) {
    auto* menu = new QMenu(outline_);
    const SidebarItemPtr item = model_->itemAt(index);
    if (!item || item->kind == SidebarItem::Kind::tag || !actions_) return menu;
    auto add = [&](QLatin1String id, const QString& text = {}) {
        actions_->addTo(menu, id, {.text = text, .object = commandObject(*item)});
    };
    if (item->presetID) {
        add(Commands::removePreset);
        return menu;
    }
    if (!item->isMissing) {
        add(Commands::openPlace);
        add(Commands::openPlaceInOtherPane);
        add(Commands::openPlaceInNewTab);
        add(Commands::revealPlace);
    }
    switch (item->kind) {
    case SidebarItem::Kind::volume:
        if (item->isEjectable) {
            menu->addSeparator();
            add(Commands::ejectVolume, qs(L("Eject “%@”", DisplayText::visibleName(item->title))));
        }
        break;
    case SidebarItem::Kind::folder:
        if (!settings().isFavorite(item->url)) {
            menu->addSeparator();
            add(Commands::addPlaceToFavorites);
        }
        break;
    case SidebarItem::Kind::favorite:
        // A missing favourite has no open commands above, so the menu may still be empty and then
        // needs no separator.
        if (!menu->isEmpty()) menu->addSeparator();
        add(Commands::removeFavorite);
        break;
    default: break;
    }
    return menu;
}

}  // namespace varomel::app
