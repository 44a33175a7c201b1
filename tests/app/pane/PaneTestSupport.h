#pragma once

#include "app/kit/DialogAutomation.h"
#include "app/pane/FileTableModel.h"
#include "app/pane/PaneStatusView.h"
#include "app/pane/PaneViewController.h"
#include "core/settings/Preferences.h"
#include "support/FaultyFileSystem.h"
#include "support/StandIn.h"
#include "support/TempDir.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varomel::test {

// The window side of two panes: records what the panes ask of it.
struct FakeWindow : app::PaneViewControllerDelegate {
    app::PaneViewController* left = nullptr;
    app::PaneViewController* right = nullptr;
    app::PaneViewController* active = nullptr;
    std::vector<std::pair<app::PaneViewController*, bool>> activations;
    int titleUpdates = 0;
    struct Drop {
        app::PaneViewController* pane;
        std::vector<Path> items;
        Path into;
        bool move;
    };
    std::vector<Drop> drops;

    void activate(app::PaneViewController* pane, bool focus) override {
        activations.emplace_back(pane, focus);
        active = pane;
        left->setActive(pane == left);
        right->setActive(pane == right);
    }
    void updateTitle() override { ++titleUpdates; }
    void followCursor(app::PaneViewController*, double) override {}
    void acceptDrop(app::PaneViewController* pane, const std::vector<Path>& items, const Path& into, bool move) override {
        drops.push_back({pane, items, into, move});
    }
    app::PaneViewController* activePane() const override { return active; }
    app::PaneViewController* paneFor(const app::CommandSender&) const override { return active; }
    app::PaneViewController* leftPane() const override { return left; }
    app::PaneViewController* rightPane() const override { return right; }
};

// The real file system with the faults a test puts in, and a gate: while it is closed, opening an
// item whose name ends in "slow" waits until the test opens it, so a measurement can be caught
// halfway. Open at first.
class GatedFileSystem : public FaultyFileSystem {
public:
    void close() {
        std::lock_guard guard(lock_);
        open_ = false;
    }
    void release() {
        std::lock_guard guard(lock_);
        open_ = true;
        changed_.notify_all();
    }

protected:
    int faultAt(Call kind, const char* name) override {
        if (kind == Call::open && name && std::string_view(name).ends_with("slow")) {
            std::unique_lock guard(lock_);
            changed_.wait(guard, [this] { return open_; });
        }
        return FaultyFileSystem::faultAt(kind, name);
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = true;
};

// What one pane asks of the system, each a stand-in the test may change at any time; the
// system's own answers until it does.
struct FakePaneSystem {
    using System = app::PaneViewController::System;

    explicit FakePaneSystem(const System& real = System::defaults())
        : readFolder(real.loader.readFolder),
          readEntry(real.loader.readEntry),
          presentNavigationError(real.loader.presentNavigationError),
          homeDirectory(real.loader.homeDirectory),
          userHomeDirectory(real.loader.userHomeDirectory),
          mounts(real.loader.mounts),
          measureFolder(real.sizes.measureFolder),
          readCapacity(real.sizes.readCapacity),
          openFile(real.openFile),
          applications(real.applications),
          beep(real.breakdown.beep),
          breakdownFileSystem(real.breakdown.fileSystem) {}

    // What the pane is made with: each call goes to the stand-in's function of the moment.
    System system() const {
        System out;
        out.loader.readFolder = readFolder.function();
        out.loader.readEntry = readEntry.function();
        out.loader.presentNavigationError = presentNavigationError.function();
        out.loader.homeDirectory = homeDirectory.function();
        out.loader.userHomeDirectory = userHomeDirectory.function();
        out.loader.mounts = mounts.function();
        out.sizes.measureFolder = measureFolder.function();
        out.sizes.readCapacity = readCapacity.function();
        out.openFile = openFile.function();
        out.applications = applications.function();
        out.breakdown.beep = beep.function();
        out.breakdown.fileSystem = breakdownFileSystem;
        return out;
    }
    // Every later read of `folder` first waits `seconds` on its reading thread, so that a test can
    // overtake a load of it.
    void slowReadsOf(const Path& folder, double seconds) {
        readFolder.set([read = readFolder.get(), folder, seconds](const Path& at, bool includeHidden) {
            if (at == folder) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            return read(at, includeHidden);
        });
    }
    // Both homes of the pane (where a tab that never loaded falls back to) at `folder`.
    void setHomes(const Path& folder) {
        homeDirectory.set([folder] { return folder; });
        userHomeDirectory.set([folder] { return folder; });
    }

    StandIn<std::vector<FileItem>(const Path& folder, bool includeHidden)> readFolder;
    StandIn<std::optional<FileItem>(const Path& folder, const std::string& name)> readEntry;
    StandIn<void(const app::Dialogs& dialogs, const std::exception& error, const Path& url, QWidget* window)>
        presentNavigationError;
    StandIn<Path()> homeDirectory;
    StandIn<Path()> userHomeDirectory;
    StandIn<std::vector<app::MountTable::Entry>()> mounts;
    StandIn<std::optional<FolderSize::Result>(const Path& folder, const OperationContext& context)> measureFolder;
    StandIn<app::PaneSizes::Capacity(const Path& folder)> readCapacity;
    StandIn<bool(const Path& file)> openFile;
    StandIn<std::vector<app::OpenWith::Application>(const Path& file, std::size_t limit)> applications;
    StandIn<void()> beep;
    // What the breakdown measures through; a test changes what it does, not which one it is.
    std::shared_ptr<FileSystem> breakdownFileSystem;
    // The pane's settings, in memory.
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
};

// What a pane's status line says of its selection.
inline std::string status(app::PaneViewController* pane) { return pane->statusView()->selectionLabel()->text().toStdString(); }

// Two panes in a shown window over a memory settings store; navigation errors and opened files
// are recorded, not shown.
class PaneTest : public ::testing::Test {
protected:
    PaneTest() {
        settings->registerDefaults();
        // Panes watch their folders only in the tests of watching.
        settings->store().setValue(Preferences::watchDirectoriesKey, false);
        for (auto* system : {&leftSystem, &rightSystem}) {
            system->settings = settings;
            system->breakdownFileSystem = breakdownDisk;
            system->setHomes(dir.path());
            system->presentNavigationError.set([this](const app::Dialogs&, const std::exception& error, const Path& url, QWidget*) {
                alerts.push_back(url.native() + ": " + error.what());
            });
            system->openFile.set([this](const Path& file) {
                opened.push_back(file);
                return true;
            });
        }
        window = std::make_unique<QWidget>();
        window->resize(900, 500);
        left = new app::PaneViewController(app::PaneViewController::Side::left, leftSystem.settings, leftSystem.system(),
                                           window.get());
        right = new app::PaneViewController(app::PaneViewController::Side::right, rightSystem.settings,
                                            rightSystem.system(), window.get());
        left->setGeometry(0, 0, 450, 500);
        right->setGeometry(450, 0, 450, 500);
        fake.left = left;
        fake.right = right;
        fake.active = left;
        for (auto* pane : {left, right}) {
            pane->setDelegate(&fake);
            pane->setDialogs(app::Dialogs(&automation));
        }
        window->show();
        QApplication::processEvents();
    }
    ~PaneTest() override {
        left->setDelegate(nullptr);
        right->setDelegate(nullptr);
        window.reset();
    }

    // Starts a load and waits until the pane has applied it (or handled its failure).
    void go(const Path& folder, app::PaneViewController* pane = nullptr) {
        pane = pane ? pane : left;
        QSignalSpy finished(pane, &app::PaneViewController::loadFinished);
        pane->navigate(folder);
        ASSERT_TRUE(finished.wait(5000)) << folder;
    }
    // Runs `start` and waits for `loads` current loads of the pane to end.
    template <typename Start>
    void waitLoads(Start start, int loads = 1, app::PaneViewController* pane = nullptr) {
        pane = pane ? pane : left;
        QSignalSpy finished(pane, &app::PaneViewController::loadFinished);
        start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() >= loads; }, 5000));
    }
    std::vector<std::string> rowNames(app::PaneViewController* pane = nullptr) const {
        pane = pane ? pane : left;
        std::vector<std::string> out;
        for (const auto& item : pane->rows()) out.push_back(item.name);
        return out;
    }
    int rowNamed(const std::string& name, app::PaneViewController* pane = nullptr) const {
        pane = pane ? pane : left;
        for (int r = 0; r < pane->rowCount(); ++r)
            if (pane->row(r).name == name) return r;
        return -1;
    }
    std::vector<std::string> selected(app::PaneViewController* pane = nullptr) const {
        pane = pane ? pane : left;
        std::vector<std::string> out;
        for (int r = 0; r < pane->rowCount(); ++r)
            if (pane->tableView()->selectionModel()->isRowSelected(r, {})) out.push_back(pane->row(r).name);
        return out;
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier, app::PaneViewController* pane = nullptr) {
        pane = pane ? pane : left;
        QTest::keyClick(pane->tableView(), static_cast<Qt::Key>(k), modifiers);
    }

    TempDir dir;
    app::DialogAutomation automation;
    // What both panes' breakdowns measure through.
    // Both panes' settings, in memory.
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    std::shared_ptr<GatedFileSystem> breakdownDisk = std::make_shared<GatedFileSystem>();
    FakePaneSystem leftSystem, rightSystem;
    std::unique_ptr<QWidget> window;
    app::PaneViewController* left;
    app::PaneViewController* right;
    FakeWindow fake;
    std::vector<std::string> alerts;
    std::vector<Path> opened;
};

}  // namespace varomel::test
