#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace varomel::test {

// A function handed to the code under test through its constructor, whose behaviour the test
// changes later, even in the middle of a test: `function()` is what the code gets, `set` changes
// what every later call does. Calls may come from worker threads and may outlive the test, so
// they share the stand-in's state rather than reach into the fixture.
template <typename Signature>
class StandIn;

template <typename Result, typename... Args>
class StandIn<Result(Args...)> {
public:
    using Function = std::function<Result(Args...)>;

    explicit StandIn(Function initial = {}) : state_(std::make_shared<State>()) { state_->function = std::move(initial); }

    void set(Function function) {
        std::lock_guard guard(state_->lock);
        state_->function = std::move(function);
    }
    Function get() const {
        std::lock_guard guard(state_->lock);
        return state_->function;
    }

    Function function() const {
        return [state = state_](Args... args) -> Result {
            Function current;
            {
                std::lock_guard guard(state->lock);
                current = state->function;
            }
            return current(std::forward<Args>(args)...);
        };
    }

private:
    struct State {
        std::mutex lock;
        Function function;
    };
    std::shared_ptr<State> state_;
};

}  // namespace varomel::test
