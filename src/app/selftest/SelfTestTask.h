#pragma once

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// The self-test runs as one chain of coroutines on the UI thread. A check group is a function
// returning Task<…>; it suspends only by awaiting a timer (`sleep`) or another task, so the event
// loop keeps turning between its steps and no event loop is ever nested. Tasks start when awaited
// (or when `start()` is called on the outermost one) and hand control back to their awaiter when
// they end, with their value or their exception.
//
// Write tasks as named functions taking their arguments by value: a coroutine lambda's captures
// live in the lambda object, which is gone by the time the coroutine resumes. A lambda written
// inside a co_await expression (a condition for waitUntil) captures by reference only: GCC 12
// destroys a closure's by-value captures twice there.
namespace varomel::app::SelfTest {

template <typename T = void>
class Task;

namespace detail {

struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr error;

    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> finished) noexcept {
            auto next = finished.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() { error = std::current_exception(); }
};

template <typename T>
struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object();
    void return_value(T v) { value = std::move(v); }
};

template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object();
    void return_void() {}
};

}  // namespace detail

template <typename T>
class Task {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle handle) : handle_(handle) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (handle_) handle_.destroy();
    }

    // Runs the outermost task up to its first suspension; the timers it awaits resume it later.
    void start() {
        if (handle_ && !handle_.done()) handle_.resume();
    }
    bool done() const { return !handle_ || handle_.done(); }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        handle_.promise().continuation = awaiting;
        return handle_;
    }
    T await_resume() {
        auto& promise = handle_.promise();
        if (promise.error) std::rethrow_exception(promise.error);
        if constexpr (!std::is_void_v<T>) return std::move(*promise.value);
    }

private:
    Handle handle_;
};

namespace detail {
template <typename T>
Task<T> Promise<T>::get_return_object() {
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() {
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace detail

// Suspends the awaiting task for `seconds` while the event loop runs. A negative, not-a-number or
// infinite wait waits nothing (the task still yields once to the event loop).
struct Sleep {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) const {
        int ms = 0;
        if (std::isfinite(seconds) && seconds > 0) ms = static_cast<int>(std::min(seconds, 86400.0) * 1000.0);
        QTimer::singleShot(ms, Qt::PreciseTimer, [awaiting] { awaiting.resume(); });
    }
    void await_resume() const noexcept {}
};

inline Sleep sleep(double seconds) { return Sleep{seconds}; }

}  // namespace varomel::app::SelfTest
