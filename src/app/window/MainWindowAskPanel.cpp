/*
 * Joins the Ask panel in the sidebar column to the main window. connectAskPanel gives the panel's
 * model its callbacks: a run goes from onRun to runAskPlan, and its end comes back through
 * askRunSettled. The model reads and undoes runs through an adapter over the window's undo center,
 * whose changed signal keeps it current.
 */
#include "app/access/FolderAccess.h"
#include "app/shell/Commands.h"
#include "app/settings/PreferencesNotifier.h"
#include "app/window/AskPanelController.h"
#include "app/window/AskView.h"
#include "app/window/FileUndoCenter.h"
#include "app/window/MainWindowController.h"
#include "app/window/SidebarColumn.h"
#include "core/settings/Preferences.h"

#include <QApplication>

#include <algorithm>

namespace varomel::app {

namespace {

// The panel's Undo over the window's history: a run's entries are the ones tagged with its id.
class UndoCenterRuns : public AskRunHistory {
public:
    explicit UndoCenterRuns(FileUndoCenter& center) : center_(center) {}

    // With tags 7, 7, 3 from the front, run 7 is onTop, run 3 is covered and run 5 is none.
    Standing standing(AskRunId run) const override {
        const auto tags = center_.undoTags();
        if (std::find(tags.begin(), tags.end(), std::optional<FileUndoCenter::Tag>(run)) == tags.end())
            return Standing::none;
        return tags.front() == run ? Standing::onTop : Standing::covered;
    }

    void undoRun(AskRunId run) override {
        const auto tags = center_.undoTags();
        // Counts only the unbroken stretch at the front, before the first undo changes the
        // history. With tags 7, 7, 3, 7, run 7 gets two undos and the entry behind 3 stays; a
        // covered run gets none.
        std::size_t count = 0;
        while (count < tags.size() && tags[count] == run) ++count;
        for (std::size_t i = 0; i < count; ++i) center_.undo();
    }

private:
    FileUndoCenter& center_;
};

}  // namespace


void MainWindowController::performAskCommand(const QString& id) {
    if (id == Commands::toggleAskPanel && isAskPanelShown()) return setAskPanelVisible(false);
    setAskPanelVisible(true);
    askPanel_->model()->requestFocus();
}

// A panel switched on inside a collapsed sidebar counts as hidden, so the toggle command then
// opens the sidebar instead of switching the panel off.
bool MainWindowController::isAskPanelShown() const { return askColumn_->isAskShown() && !isSidebarCollapsed(); }

void MainWindowController::setAskPanelVisible(bool visible) {
    // Asked before hiding: Qt moves the focus out of a widget as it hides it.
    QWidget* focus = QApplication::focusWidget();
    AskView* panel = askPanel_->view();
    const bool focusInPanel = focus && (focus == panel || panel->isAncestorOf(focus));
    if (visible && isSidebarCollapsed()) toggleSidebar();
    askColumn_->setAskVisible(visible);
    // Written and announced only when the value differs, so showing a panel that is already on
    // notifies nobody.
    if (Preferences::store().boolValue(Preferences::showAskPanelKey) != visible) {
        Preferences::store().setValue(Preferences::showAskPanelKey, visible);
        Preferences::postDidChange();
    }
    if (visible) return;
    // Hidden with the keyboard in it, the panel would leave the focus wherever Qt put it.
    if (focusInPanel) activate(active_, true);
}

void MainWindowController::connectAskPanel() {
    AskModel* model = askPanel_->model();
    QPointer<MainWindowController> self(this);
    model->context = [self, model] {
        if (self) return self->askContext();
        AskContext fallback;
        fallback.left = fallback.right = model->folder();
        fallback.home = FolderAccess::homeDirectory();
        return fallback;
    };
    model->onRun = [self](const AskPlan& plan) -> std::optional<AskRunId> {
        if (!self) return std::nullopt;
        // The keyboard goes back to the active pane before the plan starts.
        self->activate(self->active_, true);
        return self->runAskPlan(plan);
    };
    model->onClose = [self] {
        if (self) self->setAskPanelVisible(false);
    };
    model->onLeave = [self] {
        if (self) self->activate(self->active_, true);
    };
    // The model receives a plain pointer, so askHistory_ keeps the adapter alive, and undo_ must
    // already exist here.
    askHistory_ = std::make_unique<UndoCenterRuns>(*undo_);
    model->setRunHistory(askHistory_.get());
    connect(this, &MainWindowController::askRunSettled, model, &AskModel::runSettled);
    connect(undo_.get(), &FileUndoCenter::changed, model, &AskModel::historyChanged);
}

}  // namespace varomel::app
