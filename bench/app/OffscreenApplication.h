#pragma once

#include "app/platform/FreedMemory.h"

#include <QApplication>

#include <cstdlib>
#include <memory>

namespace varomel::bench {

// The application of a pane subcommand: offscreen unless the caller chose a platform. The windows
// it makes keep their settings in memory, so that no run sees another's.
inline std::unique_ptr<QApplication> offscreenApplication() {
    app::FreedMemory::giveBackLargeBlocks();  // as the application does
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "varomel-bench";
    static char* argv[] = {name, nullptr};
    auto application = std::make_unique<QApplication>(argc, argv);
    return application;
}

}  // namespace varomel::bench
