#include "app/pane/PaneLoader.h"

#include "app/access/FolderAccess.h"
#include "app/errors/ErrorPresenter.h"
#include "app/kit/BackgroundPool.h"
#include "app/pane/PaneHeaderView.h"
#include "app/pane/PaneViewController.h"
#include "core/listing/DirectoryReader.h"
#include "core/localization/L10n.h"
#include "core/model/Error.h"
#include "core/paths/PathTools.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace varomel::app {

namespace {

// More entries changed in one burst than this are read with the whole folder.
constexpr std::size_t kMostRefreshed = 64;

}  // namespace

struct PaneLoader::Request {
    Path target;
    std::optional<std::string> select;
    HistoryMode mode = HistoryMode::push;
    std::optional<double> scrollY;
    bool quiet = false;
    std::set<std::string> keptNames;
    // Where the cursor stood, for a reload that finds none of the kept names.
    std::optional<int> keptRow;
    const PaneTab* tab = nullptr;
    long long generation = 0;
    // Folders this chain of fallbacks has tried already, so a tab whose folders all fail stops.
    std::vector<Path> tried;
};

struct PaneLoader::Result {
    std::vector<FileItem> items;
    SortKeys keys;
    std::optional<MountTable::Entry> volume;
    std::optional<FileIdentity> identity;
    std::exception_ptr error;
};

PaneLoader::System PaneLoader::System::defaults() {
    System system;
    system.readFolder = [](const Path& folder, bool includeHidden) { return DirectoryReader::read(folder, includeHidden); };
    system.readEntry = [](const Path& folder, const std::string& name) { return DirectoryReader::readEntry(folder, name); };
    system.presentNavigationError = [](const Dialogs& dialogs, const std::exception& error, const Path& url, QWidget* window) {
        ErrorPresenter::presentNavigationError(dialogs, error, url, window);
    };
    system.homeDirectory = [] { return FolderAccess::homeDirectory(); };
    // $HOME is read once, as the defaults are made, not again on each fallback.
    system.userHomeDirectory = [home = PathTools::homeFolder()] { return home; };
    system.mounts = MountTable::current;
    return system;
}

PaneLoader::PaneLoader(PaneViewController& pane, System system) : pane_(pane), system_(std::move(system)) {
    spinnerWork_ = new QTimer(this);
    spinnerWork_->setSingleShot(true);
    spinnerWork_->setInterval(150);
    connect(spinnerWork_, &QTimer::timeout, this, [this] {
        if (isLoading_) pane_.header()->spinner()->start();
    });
    watchDebounce_ = new QTimer(this);
    watchDebounce_->setSingleShot(true);
    watchDebounce_->setInterval(250);
    connect(watchDebounce_, &QTimer::timeout, this, [this] {
        std::vector<std::string> names = std::move(changedNames_);
        const bool whole = std::exchange(changedUnnamed_, false) || reWatchAfterDebounce_ || names.empty();
        changedNames_.clear();
        if (reWatchAfterDebounce_) startWatching();
        reWatchAfterDebounce_ = false;
        if (whole) reload(true);
        else refreshEntries(std::move(names));
    });

}

PaneLoader::~PaneLoader() {
    if (watcher_) watcher_->cancel();
}

void PaneLoader::load(const Path& to, const std::optional<std::string>& select, HistoryMode mode,
                      std::optional<double> scrollY, bool quiet) {
    Request request;
    request.target = to;
    request.select = select;
    request.mode = mode;
    request.scrollY = scrollY;
    request.quiet = quiet;
    start(std::move(request));
}

void PaneLoader::start(Request request) {
    request.target = PathTools::lexicallyStandardized(request.target);
    request.tab = &pane_.activeTab();
    request.generation = ++generation_;
    if (request.mode == HistoryMode::reload) {
        request.keptNames = pane_.selectedNames();
        if (const int row = pane_.selectionSummary().focusedRow; row >= 0) request.keptRow = row;
        request.scrollY = pane_.scrollOffset();
    }
    pending_ = std::make_shared<const Request>(request);
    const bool includeHidden = pane_.settings().showHiddenFiles();
    if (!request.quiet) setLoading(true);

    QPointer<PaneLoader> self(this);
    auto shared = std::make_shared<Request>(std::move(request));
    auto read = system_.readFolder;
    auto mounts = system_.mounts;
    // The worker touches nothing shared: the language of the name keys is read here.
    const std::string language = L10n::bundle()->language();
    runInBackground([self, shared, includeHidden, read, mounts, language] {
        auto result = std::make_shared<Result>();
        try {
            const auto listed = PathTools::resolvedIdentity(shared->target);
            result->items = read(shared->target, includeHidden);
            if (listed && listed == PathTools::resolvedIdentity(shared->target)) result->identity = listed;
            result->keys = SortKeys(result->items, language);
            auto volume = MountTable::containing(shared->target, mounts());
            if (volume && volume->mountPoint != "/") result->volume = volume;
        } catch (...) {
            result->error = std::current_exception();
        }
        runOnThreadOf(qApp, [self, shared, result] {
            if (self) self->complete(std::move(*shared), std::move(*result));
        });
    });
}

void PaneLoader::complete(Request request, Result result) {
    if (request.generation != generation_ || request.tab != &pane_.activeTab()) return;
    pending_.reset();
    if (std::exchange(reloadAfterLoad_, false)) QTimer::singleShot(0, this, [this] { reload(true); });
    setLoading(false);
    if (result.error) {
        failed(request, result.error);
        Q_EMIT finished();
        return;
    }
    Loaded loaded;
    loaded.folder = request.target;
    loaded.select = request.select ? std::set<std::string>{*request.select} : request.keptNames;
    if (!request.select) loaded.cursorRow = request.keptRow;
    loaded.mode = request.mode;
    loaded.scrollY = request.scrollY;
    loaded.quiet = request.quiet;
    loaded.items = std::move(result.items);
    loaded.keys = std::move(result.keys);
    loaded.volume = std::move(result.volume);
    loaded.identity = result.identity;
    pane_.showLoaded(std::move(loaded));
    Q_EMIT finished();
}

void PaneLoader::failed(const Request& request, const std::exception_ptr& error) {
    pane_.closeBreakdown();
    PaneTab& tab = pane_.activeTab();
    const Path& target = request.target;
    auto retry = [&](const Path& folder, HistoryMode mode) {
        Request next;
        next.target = folder;
        next.mode = mode;
        next.tried = request.tried;
        next.tried.push_back(target);
        start(std::move(next));
    };

    if (target.native() == tab.directory.native() && !PathTools::isDirectory(target)) {
        if (auto volume = missingVolume(tab.volume, system_.mounts())) {
            const Path home = system_.homeDirectory();
            notice_ = Notice{L("“%@” is no longer connected.", *volume), PathTools::lexicallyStandardized(home)};
            retry(home, HistoryMode::push);
            return;
        }
        Path place = PathTools::nearestExistingDirectory(target.parent_path()).value_or(system_.userHomeDirectory());
        notice_ = Notice{L("“%@” is no longer available.", target.filename().native()), PathTools::lexicallyStandardized(place)};
        retry(place, HistoryMode::push);
        return;
    }

    if (!request.quiet) {
        if (isPermissionDenied(error) && FolderAccess::isSandboxed() && !FolderAccess::covers(pane_.settings(), target)) {
            // The answer comes later. Declining was the user's own answer to why the folder cannot
            // be read, so no alert repeats it: the pane stays where it was.
            QPointer<PaneLoader> self(this);
            FolderAccess::requestAccess(pane_.dialogs(), pane_.settings(), target, [self, target, mode = request.mode,
                                                                  tried = request.tried](bool covered) {
                if (!self || !covered) return;
                Request again;
                again.target = target;
                again.mode = mode;
                again.tried = tried;
                self->start(std::move(again));
            });
        } else {
            presentFailure(error, target);
        }
    }

    if (tab.hasLoaded) return;
    // A tab that never loaded must still show something: the home folder, else the system's home
    // for the user; each is tried once, so a tab whose folders all fail stays empty.
    Path fallback = system_.homeDirectory();
    if (target.native() == PathTools::lexicallyStandardized(fallback).native()) fallback = system_.userHomeDirectory();
    fallback = PathTools::lexicallyStandardized(fallback);
    bool triedAlready = fallback.native() == target.native();
    for (const auto& folder : request.tried) triedAlready = triedAlready || folder.native() == fallback.native();
    if (!triedAlready) retry(fallback, HistoryMode::reload);
}

void PaneLoader::presentFailure(const std::exception_ptr& error, const Path& target) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        system_.presentNavigationError(pane_.dialogs(), e, target, pane_.window());
    } catch (...) {
    }
}

std::optional<std::string> PaneLoader::missingVolume(const std::optional<MountTable::Entry>& volumeAtLoad,
                                                     const std::vector<MountTable::Entry>& mountsNow) {
    if (!volumeAtLoad || volumeAtLoad->mountPoint == "/") return std::nullopt;
    for (const auto& mount : mountsNow)
        if (mount.mountPoint == volumeAtLoad->mountPoint && mount.source == volumeAtLoad->source) return std::nullopt;
    return MountTable::volumeName(*volumeAtLoad);
}

std::optional<std::string> PaneLoader::noticeFor(const Path& shown) {
    if (!notice_) return std::nullopt;
    if (notice_->directory.native() == shown.native()) return notice_->text;
    notice_.reset();
    return std::nullopt;
}

void PaneLoader::setLoading(bool loading) {
    isLoading_ = loading;
    spinnerWork_->stop();
    if (loading) spinnerWork_->start();
    else pane_.header()->spinner()->stop();
}

void PaneLoader::dropPending() {
    ++generation_;
    setLoading(false);
}

void PaneLoader::reload(bool quiet) {
    // A reload of the folder shown would drop a navigation still reading (the pane would stay
    // where it was), or the item a new folder's reload is to select: read that request afresh.
    if (pending_ && pending_->generation == generation_ && pending_->tab == &pane_.activeTab()) {
        // Restarting on each of the watcher's news would never let a read finish in a folder that
        // keeps changing: the folder is read once more after it instead, if it is still shown.
        if (quiet) {
            reloadAfterLoad_ = true;
            return;
        }
        Request again = *pending_;
        again.quiet = again.quiet && quiet;
        start(std::move(again));
        return;
    }
    if (!pane_.activeTab().hasLoaded) return;
    load(pane_.directory(), std::nullopt, HistoryMode::reload, std::nullopt, quiet);
}

// ---- watching

void PaneLoader::startWatching() {
    if (watcher_) watcher_->cancel();
    watcher_.reset();
    if (!pane_.settings().watchDirectories()) return;
    QPointer<PaneLoader> self(this);
    // Events arrive on the watcher's thread and are handed to the UI thread; the pane may be gone
    // by then.
    Executor onUiThread = [self](std::function<void()> work) {
        runOnThreadOf(qApp, [self, work = std::move(work)] {
            if (self) work();
        });
    };
    changedNames_.clear();
    changedUnnamed_ = false;
    watcher_ = DirectoryWatcher::create(
        pane_.directory(), onUiThread,
        DirectoryWatcher::NamedHandler([self](DirectoryWatcher::Event event, const std::vector<std::string>& names) {
            if (!self) return;
            // The last event of a burst decides whether the watch is set up again.
            self->reWatchAfterDebounce_ = event == DirectoryWatcher::Event::directoryGone;
            if (names.empty()) self->changedUnnamed_ = true;
            for (const auto& name : names) {
                if (self->changedUnnamed_ || self->changedNames_.size() >= kMostRefreshed) {
                    self->changedUnnamed_ = true;
                    break;
                }
                if (std::find(self->changedNames_.begin(), self->changedNames_.end(), name) == self->changedNames_.end())
                    self->changedNames_.push_back(name);
            }
            self->watchDebounce_->start();
        }));
}

// Entries that changed but stayed (a file saved or touched): each is read again and its row shown
// anew; an entry that came or went, or a read of the folder under way, reads the folder again.
void PaneLoader::refreshEntries(std::vector<std::string> names) {
    if (pending_ || !pane_.activeTab().hasLoaded) {
        reload(true);
        return;
    }
    QPointer<PaneLoader> self(this);
    const long long generation = generation_;
    const PaneTab* tab = &pane_.activeTab();
    const Path folder = tab->directory;
    auto readEntry = system_.readEntry;
    runInBackground([self, generation, tab, folder, readEntry, names = std::move(names)] {
        auto read = std::make_shared<std::vector<std::pair<std::string, std::optional<FileItem>>>>();
        for (const auto& name : names) read->emplace_back(name, readEntry(folder, name));
        runOnThreadOf(qApp, [self, generation, tab, read] {
            // A load since then shows the folder as it is now.
            if (!self || self->generation_ != generation || tab != &self->pane_.activeTab()) return;
            if (!self->pane_.refreshEntries(*read)) self->reload(true);
        });
    });
}

}  // namespace varomel::app
