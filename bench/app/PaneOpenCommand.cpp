// varomel-bench pane-open DIR: a pane in an offscreen window opens the folder, sorted by name, and
// paints its first rows. Prints the time from the request to the painted rows, the resident
// memory of the process before and after, and the most it held meanwhile.
#include "../driver/Commands.h"
#include "OffscreenApplication.h"
#include "ProcessFigures.h"
#include "ShownWindow.h"

#include "app/pane/FileTableView.h"
#include "app/pane/PaneViewController.h"
#include "core/settings/Preferences.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace varomel::bench {
namespace {

int paneOpen(const std::vector<std::string>& args) {
    if (args.empty()) throw std::runtime_error("pane-open: no folder given");
    auto application = offscreenApplication();

    QWidget window;
    window.resize(900, 700);
    auto* pane = new app::PaneViewController(app::PaneViewController::Side::left, sceneSettings(), throwingPaneSystem(), &window);
    pane->resize(900, 700);
    window.show();
    QApplication::processEvents();
    const double before = residentMegabytes();

    bool finished = false;
    QObject::connect(pane, &app::PaneViewController::loadFinished, [&finished] { finished = true; });
    QElapsedTimer timer;
    timer.start();
    pane->navigate(args[0]);
    while (!finished) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    pane->tableView()->viewport()->repaint();
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    QApplication::processEvents();
    const double after = residentMegabytes();
    std::printf("items=%zu bytes=0 failures=0 first_rows_ms=%.1f rss_empty_mb=%.1f rss_open_mb=%.1f rss_peak_mb=%.1f\n",
                pane->activeTab().items.size(), elapsed, before, after, peakResidentMegabytes());
    return 0;
}

Register paneOpenCommand({"pane-open", "DIR", paneOpen});

}  // namespace
}  // namespace varomel::bench
