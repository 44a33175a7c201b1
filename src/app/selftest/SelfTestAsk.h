#pragma once

#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestTask.h"
#include "core/model/Path.h"

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace varomel {
class ServerTransport;
}

namespace varomel::app {
class AskModel;
class MainWindowController;
class PaneViewController;
}  // namespace varomel::app

// What both halves of the Ask checks are written with.
namespace varomel::app::SelfTest {

// The Ask checks' two folders under the fixture: the one the pane shown on the left works in,
// and the one the pane shown on the right shows.
struct AskFolders {
    Path here;   // fixture/AskHere
    Path other;  // fixture/AskOther
    // The Ask transport in place when the group started (read before its first request): the
    // group's last step puts it back, so the fake servers never outlive the group.
    std::shared_ptr<ServerTransport> transportBefore;
};

// The panes by where they are drawn: under a right-to-left layout the pane drawn on the left is
// the window's second pane.
PaneViewController* paneOnLeft(const MainWindowController* controller);
PaneViewController* paneOnRight(const MainWindowController* controller);

// One request as a user types it and presses Return, answered by a fake Ask server with `status`
// and `json` (left in place afterwards); waits at most 5 s for the answer to be handled.
Task<> ask(StandIns standIns, AskModel* model, std::string request, int status, std::string json);

// The window in the light and then the dark palette, written as <stem>-light.png and
// <stem>-dark.png in the report folder; the window's own palette is given back afterwards.
Task<> snapshotPair(QWidget* window, std::string stem);

// Every occurrence of `from` in `text` replaced by `to`: the Ask replies are their forms edited.
std::string replaced(std::string text, const std::string& from, const std::string& to);

// The lines of the plan the panel shows; none without a plan.
std::vector<std::string> planLines(const AskModel* model);

// The second half of the Ask checks, from the rename request the first half ends with to the
// restored panel and transport.
Task<> askEditChecks(Context context, AskFolders folders);

}  // namespace varomel::app::SelfTest
