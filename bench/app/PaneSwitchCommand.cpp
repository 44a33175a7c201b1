// varomel-bench-app pane-switching BIG SMALL [SWITCHES] [TAB]: the main window's left pane opens BIG
// (offscreen), then goes to SMALL and back to BIG SWITCHES times (20 unless given), the window left
// alone for a moment after each folder as a user would look at it. With TAB, a new tab then opens
// TAB and closes again. Prints the resident memory after the first opening of BIG, after the
// switching and, with TAB, with that tab open and after it closed, with the processor time each
// part took.
#include "../driver/Commands.h"
#include "OffscreenApplication.h"
#include "ProcessFigures.h"
#include "ShownWindow.h"

#include "app/pane/PaneTabs.h"
#include "app/pane/PaneViewController.h"
#include "app/window/MainWindowController.h"
#include "core/settings/Preferences.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

namespace varomel::bench {
namespace {

// How long the user looks at a folder: longer than the window waits before it gives memory back.
constexpr int lookMilliseconds = 1500;

// Runs `start` and waits until the pane has finished a load (a tab shown again may not load at
// all: then for a few seconds), then leaves the window alone for longer than it waits before
// giving freed memory back.
void loadAndLook(app::PaneViewController* pane, const std::function<void()>& start) {
    bool finished = false;
    auto connection = QObject::connect(pane, &app::PaneViewController::loadFinished, [&finished] { finished = true; });
    start();
    (void)QTest::qWaitFor([&finished] { return finished; }, 5000);
    QObject::disconnect(connection);
    idle(lookMilliseconds);
}

int paneSwitching(const std::vector<std::string>& args) {
    if (args.size() < 2) throw std::runtime_error("pane-switching: give a big and a small folder");
    const Path big(args[0]), small(args[1]);
    const int switches = args.size() > 2 ? std::stoi(args[2]) : 20;
    auto application = offscreenApplication();
    auto system = throwingWindowSystem();
    system.settings->store().setValue(Preferences::watchDirectoriesKey, false);

    app::MainWindowController controller{app::Dialogs(), nullptr, {}, system};
    showWindowOn(controller, small, "pane-switching");
    auto* pane = controller.leftPane();
    idle(500);
    const double rssEmpty = residentMegabytes();
    double cpu = cpuSeconds();
    loadAndLook(pane, [&] { pane->navigate(big); });
    const double rssFirst = residentMegabytes();
    const double cpuFirst = cpuSeconds() - cpu;
    const std::size_t items = pane->activeTab().items.size();

    cpu = cpuSeconds();
    for (int i = 0; i < switches; ++i) {
        loadAndLook(pane, [&] { pane->navigate(small); });
        loadAndLook(pane, [&] { pane->navigate(big); });
    }
    const double rssSwitched = residentMegabytes();
    const Heap held = heap();
    const double cpuSwitch = (cpuSeconds() - cpu) / (2.0 * switches);
    std::printf("items=%zu switches=%d rss_empty_mb=%.1f rss_first_open_mb=%.1f first_open_cpu_s=%.3f "
                "rss_after_switching_mb=%.1f switch_cpu_s=%.3f heap_in_use_mb=%.1f heap_kept_free_mb=%.1f",
                items, switches, rssEmpty, rssFirst, cpuFirst, rssSwitched, cpuSwitch, held.inUse, held.keptFree);

    if (args.size() > 3) {
        const Path tab(args[3]);
        loadAndLook(pane, [&] { pane->tabs().newTab(); });
        loadAndLook(pane, [&] { pane->navigate(tab); });
        const double rssTab = residentMegabytes();
        const std::size_t tabItems = pane->activeTab().items.size();
        loadAndLook(pane, [&] { pane->tabs().close(pane->tabs().activeIndex()); });
        std::printf(" tab_items=%zu rss_tab_open_mb=%.1f rss_tab_closed_mb=%.1f", tabItems, rssTab, residentMegabytes());
    }
    std::printf("\n");
    return 0;
}

Register paneSwitchingCommand({"pane-switching", "BIG SMALL [SWITCHES] [TAB]", paneSwitching});

}  // namespace
}  // namespace varomel::bench
