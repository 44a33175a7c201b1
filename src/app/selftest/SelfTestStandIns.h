#pragma once

#include "app/shell/AppDelegate.h"
#include "core/model/Path.h"

#include <memory>
#include <optional>

namespace varomel {
class ServerTransport;
}

namespace varomel::app::SelfTest {

// What a run of the self-test or the showcase puts in place of parts of the application's world,
// and changes while it runs: the servers Ask and feedback reach (offline until a check puts a fake
// server in, so nothing leaves the machine before, between or after the checks) and how long the
// panes' reads of a folder take. The application is made with `system()`; the checks change the
// stand-ins through their copy. Copies share one state; the servers and the reads are asked for
// from worker threads, hence the lock.
class StandIns {
public:
    StandIns();

    // `real` with the servers and the panes' folder reads going through these stand-ins.
    AppDelegate::System system(AppDelegate::System real) const;

    std::shared_ptr<ServerTransport> askServer() const;
    void setAskServer(std::shared_ptr<ServerTransport> server);
    std::shared_ptr<ServerTransport> feedbackServer() const;
    void setFeedbackServer(std::shared_ptr<ServerTransport> server);

    // Every later read of `folder` by a pane first waits `seconds`, so that a check can overtake
    // a load of it; none: every folder is read at once again.
    void slowReadsOf(std::optional<Path> folder, double seconds = 0);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace varomel::app::SelfTest
