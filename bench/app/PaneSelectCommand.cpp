// varomel-bench-app pane-select DIR [ITEMS]: the main window shows the folder in its left pane
// (offscreen; with ITEMS, an empty or missing DIR is first filled with that many empty files), then
// times what the user waits for after each of four selection commands: Select All from one
// selected row, Invert Selection with one row selected, a re-sort by date with every row
// selected, and one keystroke in the filter field with every row selected (the character that the
// most names hold, so that nearly every row stays). Each time runs from the command to the status
// line written, the commands validated and the rows painted again.
#include "../driver/Commands.h"
#include "OffscreenApplication.h"
#include "ShownWindow.h"

#include "app/commands/CommandRouter.h"
#include "app/pane/FileTableView.h"
#include "app/pane/PaneHeaderView.h"
#include "app/pane/PaneStatusView.h"
#include "app/pane/PaneViewController.h"
#include "app/window/MainWindowController.h"
#include "core/settings/Preferences.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

namespace varomel::bench {
namespace {

// Lets every event the command posted run (the revalidation is one of them), then paints.
void settle(app::PaneViewController* pane) {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    pane->tableView()->viewport()->repaint();
    pane->statusView()->repaint();
}

double timed(app::PaneViewController* pane, const std::function<void()>& action) {
    QElapsedTimer timer;
    timer.start();
    action();
    settle(pane);
    return double(timer.nsecsElapsed()) / 1e6;
}

// Fills an empty or missing folder with `count` empty files; a folder that holds anything is used
// as it is.
void fill(const Path& folder, long long count) {
    std::filesystem::create_directories(folder);
    if (!std::filesystem::is_empty(folder)) return;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("pane-select: cannot open " + folder.native());
    for (long long i = 0; i < count; ++i) {
        const std::string name = "file-" + std::to_string(i) + ".txt";
        int file = ::openat(fd, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (file < 0) {
            ::close(fd);
            throw std::runtime_error("pane-select: cannot make " + name);
        }
        ::close(file);
    }
    ::close(fd);
}

// Of the characters a filter is typed with, the one that the most names hold.
char commonestCharacter(const std::vector<FileItem>& items) {
    const std::string candidates = ".abcdefghijklmnopqrstuvwxyz0123456789";
    std::vector<long long> holding(candidates.size(), 0);
    for (const auto& item : items) {
        const std::string_view name = item.name;
        for (std::size_t c = 0; c < candidates.size(); ++c)
            if (name.find(candidates[c]) != std::string_view::npos) ++holding[c];
    }
    return candidates[std::size_t(std::max_element(holding.begin(), holding.end()) - holding.begin())];
}

int paneSelect(const std::vector<std::string>& args) {
    if (args.empty()) throw std::runtime_error("pane-select: no folder given");
    if (args.size() > 1) fill(Path(args[0]), std::stoll(args[1]));
    auto application = offscreenApplication();
    auto system = throwingWindowSystem();
    system.settings->store().setValue(Preferences::watchDirectoriesKey, false);

    app::MainWindowController controller{app::Dialogs(), nullptr, {}, system};
    showWindowOn(controller, Path(args[0]), "pane-select");
    auto* pane = controller.leftPane();
    pane->focusTable();
    settle(pane);
    auto& router = controller.router();
    const int rows = pane->rowCount();
    if (rows < 3) throw std::runtime_error("pane-select: the folder needs at least two items");

    pane->tableView()->selectRows({1});
    settle(pane);
    const double selectAll = timed(pane, [&] { router.dispatch(QStringLiteral("selectAll:")); });
    const auto allText = pane->statusView()->selectionLabel()->text();

    pane->tableView()->selectRows({1});
    settle(pane);
    const double invert = timed(pane, [&] { router.dispatch(QStringLiteral("invertSelection:")); });

    router.dispatch(QStringLiteral("selectAll:"));
    settle(pane);
    const double resort = timed(pane, [&] { router.dispatch(QStringLiteral("sortByDate:")); });

    router.dispatch(QStringLiteral("selectAll:"));
    QLineEdit* field = pane->header()->filterField();
    pane->focusFilter();
    settle(pane);
    const char typed = commonestCharacter(pane->activeTab().items);
    const double filter = timed(pane, [&] { QTest::keyClick(field, typed); });
    const long long stillSelected = pane->selectionSummary().count;

    std::printf("items=%zu rows=%d select_all_ms=%.1f invert_ms=%.1f resort_all_selected_ms=%.1f "
                "filter_key_all_selected_ms=%.1f filter_key=%c selected_after_filter=%lld\n",
                pane->activeTab().items.size(), rows, selectAll, invert, resort, filter, typed, stillSelected);
    std::fprintf(stderr, "%s\n", allText.toStdString().c_str());
    return 0;
}

Register paneSelectCommand({"pane-select", "DIR [ITEMS]", paneSelect});

}  // namespace
}  // namespace varomel::bench
