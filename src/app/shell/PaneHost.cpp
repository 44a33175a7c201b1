/*
 * Holds two panes in a splitter, remembers which one is active and carries out menu commands on
 * it. A command id is claimed by `handlesCommand`, given its enabled or checked state by
 * `validateCommand` and run by `performCommand`; the last two work on `active_`. The panes reach
 * back through the delegate interface, and after construction `active_` changes only in
 * `activate`, which keeps both panes' active marks and the window title in step with it.
 */
#include "app/shell/PaneHost.h"

#include "app/errors/ErrorPresenter.h"
#include "app/platform/OpenWith.h"
#include "core/localization/L10n.h"
#include "core/paths/DisplayText.h"

#include <QHash>

#include <functional>

namespace varomel::app {

namespace {

const QHash<QString, SortColumn>& sortCommands() {
    static const QHash<QString, SortColumn> commands{{QStringLiteral("sortByName:"), SortColumn::name},
                                                     {QStringLiteral("sortBySize:"), SortColumn::size},
                                                     {QStringLiteral("sortByDate:"), SortColumn::date},
                                                     {QStringLiteral("sortByKind:"), SortColumn::kind}};
    return commands;
}

// Ids claimed besides the sort commands. One added here also needs a branch in `performCommand`,
// or it is claimed and then does nothing.
const QStringList& paneCommands() {
    static const QStringList commands{QStringLiteral("openSelection:"), QStringLiteral("openWithApplication:"),
                                      QStringLiteral("goBack:"),        QStringLiteral("goForward:"),
                                      QStringLiteral("goToParent:"),    QStringLiteral("refresh:"),
                                      QStringLiteral("switchPane:")};
    return commands;
}

}  // namespace

PaneHost::PaneHost(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
    left_ = new PaneViewController(PaneViewController::Side::left, this);
    right_ = new PaneViewController(PaneViewController::Side::right, this);
    // Set before the panes get their delegate, because `activePane` and `updateTitle` read it.
    active_ = left_;
    addWidget(left_);
    addWidget(right_);
    setChildrenCollapsible(false);
    setHandleWidth(1);
    left_->setDelegate(this);
    right_->setDelegate(this);
    left_->setActive(true);
}

// The panes are child widgets, deleted by the base class after this part of the object is gone, so
// they must let go of the delegate first.
PaneHost::~PaneHost() {
    left_->setDelegate(nullptr);
    right_->setDelegate(nullptr);
}

void PaneHost::start(const Path& folder) {
    left_->start(folder);
    right_->start(folder);
    activate(left_, true);
}

void PaneHost::activate(PaneViewController* pane, bool focus) {
    // Changed first, so that whatever the calls below set off already finds the new pane active.
    active_ = pane;
    left_->setActive(pane == left_);
    right_->setActive(pane == right_);
    if (focus && !pane->tableView()->hasFocus()) pane->focusTable();
    updateTitle();
}

void PaneHost::updateTitle() {
    // Linux desktops show which program a window belongs to after the document's name.
    if (QWidget* w = window(); w && active_)
        w->setWindowTitle(QString::fromStdString(DisplayText::displayPath(active_->directory().native())) +
                          QStringLiteral(" — Varomel"));
}

bool PaneHost::handlesCommand(const QString& id) const { return sortCommands().contains(id) || paneCommands().contains(id); }

void PaneHost::performCommand(const QString& id, const CommandSender& sender) {
    // Taken once, so the whole command stays with the pane it began on even if the active pane
    // changes meanwhile.
    PaneViewController* pane = active_;
    if (auto it = sortCommands().find(id); it != sortCommands().end()) pane->setSort(*it);
    else if (id == QLatin1String("openSelection:")) pane->openSelection();
    else if (id == QLatin1String("goBack:")) pane->goBack();
    else if (id == QLatin1String("goForward:")) pane->goForward();
    else if (id == QLatin1String("goToParent:")) pane->goUp();
    else if (id == QLatin1String("refresh:")) pane->reload(false);
    else if (id == QLatin1String("switchPane:")) activate(pane == left_ ? right_ : left_, true);
    else if (id == QLatin1String("openWithApplication:")) {
        // The sender's object names the application to launch. All selected files go to it in one
        // call; with nothing selected nothing happens, and a failure message names just the first
        // file.
        std::vector<Path> files;
        for (const auto& item : pane->selectedItems()) files.push_back(item.url);
        std::string error;
        if (!files.empty() && !OpenWith::launch(sender.object.toString().toStdString(), files, error))
            ErrorPresenter::presentMessage(dialogs_, L("“%@” couldn’t be opened.", files.front().filename().native()),
                                           error, window());
    }
}

void PaneHost::setDialogs(const Dialogs& dialogs) {
    dialogs_ = dialogs;
    left_->setDialogs(dialogs);
    right_->setDialogs(dialogs);
}

// Sort commands get only a check mark, on the column the active tab is sorted by. Ids without a
// branch, such as "refresh:" and "switchPane:", keep the state `CommandState` starts with. Opening
// depends on the focused item, Open With on the selection.
CommandState PaneHost::validateCommand(const QString& id, const CommandSender&) const {
    CommandState state;
    const PaneTab& tab = active_->activeTab();
    if (auto it = sortCommands().find(id); it != sortCommands().end()) state.checked = tab.sort.column == *it;
    else if (id == QLatin1String("goBack:")) state.enabled = !tab.back.empty();
    else if (id == QLatin1String("goForward:")) state.enabled = !tab.forward.empty();
    else if (id == QLatin1String("goToParent:")) state.enabled = active_->canGoUp();
    else if (id == QLatin1String("openSelection:")) state.enabled = active_->focusedItem().has_value();
    else if (id == QLatin1String("openWithApplication:")) state.enabled = !active_->selectedItems().empty();
    return state;
}

}  // namespace varomel::app
