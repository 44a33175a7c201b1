/*
 * Wraps the application's real system functions so that server lookups and folder reads consult
 * one shared, locked state every time they are called. Checks can therefore swap a server or slow
 * a folder while the application is running, without building it again.
 */
#include "app/selftest/SelfTestStandIns.h"

#include "app/selftest/FakeServers.h"
#include "core/server/ServerTransport.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace varomel::app::SelfTest {

struct StandIns::State {
    std::mutex lock;
    std::shared_ptr<ServerTransport> ask = std::make_shared<OfflineTransport>();
    std::shared_ptr<ServerTransport> feedback = std::make_shared<OfflineTransport>();
    std::optional<Path> slowFolder;
    double slowSeconds = 0;
};

StandIns::StandIns() : state_(std::make_shared<State>()) {}

AppDelegate::System StandIns::system(AppDelegate::System real) const {
    // The closure shares ownership of the state, so it may outlive this object. It hands out a
    // copy of the pointer, so a server in use survives being replaced.
    real.window.ask.transport = [state = state_] {
        std::lock_guard guard(state->lock);
        return state->ask;
    };
    real.feedbackTransport = [state = state_] {
        std::lock_guard guard(state->lock);
        return state->feedback;
    };
    // The capture copies the real reader before the assignment replaces it; otherwise the wrapper
    // would call itself.
    real.window.panes.loader.readFolder = [state = state_, read = real.window.panes.loader.readFolder](
                                              const Path& folder, bool includeHidden) {
        double wait = 0;
        {
            std::lock_guard guard(state->lock);
            if (state->slowFolder && *state->slowFolder == folder) wait = state->slowSeconds;
        }
        // Sleeps after the lock is released, so other reads and the setters are not held up.
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        return read(folder, includeHidden);
    };
    return real;
}

std::shared_ptr<ServerTransport> StandIns::askServer() const {
    std::lock_guard guard(state_->lock);
    return state_->ask;
}

void StandIns::setAskServer(std::shared_ptr<ServerTransport> server) {
    std::lock_guard guard(state_->lock);
    state_->ask = std::move(server);
}

std::shared_ptr<ServerTransport> StandIns::feedbackServer() const {
    std::lock_guard guard(state_->lock);
    return state_->feedback;
}

void StandIns::setFeedbackServer(std::shared_ptr<ServerTransport> server) {
    std::lock_guard guard(state_->lock);
    state_->feedback = std::move(server);
}

// Folder and delay change under one lock, so a read sees a matching pair. A read already waiting
// keeps its old delay.
void StandIns::slowReadsOf(std::optional<Path> folder, double seconds) {
    std::lock_guard guard(state_->lock);
    state_->slowFolder = std::move(folder);
    state_->slowSeconds = seconds;
}

}  // namespace varomel::app::SelfTest
