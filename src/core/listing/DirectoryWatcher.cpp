#include "core/listing/DirectoryWatcher.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace varomel {

struct DirectoryWatcher::State {
    // Guarded by the shared instance's mutex, and let go once the watch is cancelled: a delivery
    // still queued on the executor holds the state, and an executor that holds its queue (or a
    // handler that holds its owner) would otherwise keep both alive for good.
    Executor executor;
    NamedHandler handler;
    // Held while the handler runs, so cancel() from another thread waits for a running call and
    // no call starts after it; recursive so that a handler may cancel its own watcher.
    std::recursive_mutex callMutex;
    bool cancelled = false;
    bool delivering = false;  // the handler is running, on this thread while callMutex is held
    int wd = -1;  // guarded by the shared instance's mutex; -1 once the watch is gone
};

namespace {

using State = DirectoryWatcher::State;
using Event = DirectoryWatcher::Event;

// A file written in place is reported once it is closed, not at every write: a log that grows
// line by line, or a download in progress, costs nothing until its writer lets go of it.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kGoneMask = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

// More names than this in one delivery are not worth telling apart: the folder is read whole.
constexpr size_t kMostNames = 256;

// What one delivery tells a watcher.
struct News {
    Event event = Event::contentsChanged;
    std::vector<std::string> names;
    bool unnamed = false;  // a change that no name tells

    void add(const struct inotify_event* raw, Event kind) {
        if (kind == Event::directoryGone) event = kind;
        if (unnamed) return;
        if (raw == nullptr || raw->len == 0 || raw->name[0] == '\0' || names.size() >= kMostNames) {
            unnamed = true;
            names.clear();
            return;
        }
        std::string name(raw->name);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
};

void deliver(const std::shared_ptr<State>& state, const News& news) {
    DirectoryWatcher::NamedHandler released;
    std::lock_guard lock(state->callMutex);
    if (state->cancelled || !state->handler) return;
    state->delivering = true;
    state->handler(news.event, news.names);
    state->delivering = false;
    // A handler that cancelled its own watcher could not let go of itself while it ran.
    if (state->cancelled) {
        released = std::move(state->handler);
        state->handler = nullptr;
    }
}

// One inotify instance for the whole process, read by one thread that lives as long as the
// process. The kernel gives one watch descriptor per folder and instance, so watchers of the
// same folder share it, and it is released with the last of them.
class Inotify {
public:
    static Inotify& shared() {
        static Inotify* instance = new Inotify;  // never destroyed: its thread outlives static teardown
        return *instance;
    }

    bool add(const Path& directory, const std::shared_ptr<State>& state) {
        std::lock_guard lock(mutex_);
        if (fd_ < 0 && !start()) return false;
        int wd = ::inotify_add_watch(fd_, directory.c_str(), kWatchMask);
        if (wd < 0) return false;
        state->wd = wd;
        watches_[wd].push_back(state);
        return true;
    }

    void remove(const std::shared_ptr<State>& state) {
        Executor released;
        std::lock_guard lock(mutex_);
        released = std::move(state->executor);
        state->executor = nullptr;
        if (state->wd < 0) return;
        auto entry = watches_.find(state->wd);
        state->wd = -1;
        // The watch may have ended meanwhile and its number gone to another folder: only a list
        // that still holds this watcher is ours to shrink.
        if (entry == watches_.end()) return;
        auto& states = entry->second;
        auto it = std::find(states.begin(), states.end(), state);
        if (it == states.end()) return;
        states.erase(it);
        if (states.empty()) {
            ::inotify_rm_watch(fd_, entry->first);
            watches_.erase(entry);
        }
    }

private:
    bool start() {
        fd_ = ::inotify_init1(IN_CLOEXEC);
        if (fd_ < 0) return false;
        std::thread([this] { run(); }).detach();
        return true;
    }

    void run() {
        alignas(struct inotify_event) char buffer[64 * 1024];
        for (;;) {
            ssize_t length = ::read(fd_, buffer, sizeof buffer);
            if (length < 0 && errno == EINTR) continue;
            if (length <= 0) return;
            struct Call {
                std::shared_ptr<State> state;
                Executor executor;
                News news;
            };
            std::vector<Call> calls;
            auto note = [&calls](const std::shared_ptr<State>& state, const struct inotify_event* raw, Event event) {
                auto it = std::find_if(calls.begin(), calls.end(), [&](const Call& c) { return c.state == state; });
                if (it == calls.end()) it = calls.insert(calls.end(), Call{state, state->executor, News{}});
                it->news.add(raw, event);
            };
            {
                std::lock_guard lock(mutex_);
                for (ssize_t offset = 0; offset < length;) {
                    const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
                    offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
                    if (event->mask & IN_Q_OVERFLOW) {
                        // Events were lost: every watcher reloads.
                        for (const auto& [wd, states] : watches_)
                            for (const auto& state : states) note(state, nullptr, Event::contentsChanged);
                        continue;
                    }
                    auto entry = watches_.find(event->wd);
                    if (entry == watches_.end()) continue;
                    Event kind = (event->mask & kGoneMask) ? Event::directoryGone : Event::contentsChanged;
                    for (const auto& state : entry->second) note(state, event, kind);
                    if (event->mask & IN_IGNORED) {
                        // The kernel has ended this watch (folder deleted or unmounted).
                        for (const auto& state : entry->second) state->wd = -1;
                        watches_.erase(entry);
                    }
                }
            }
            for (auto& [state, executor, news] : calls) {
                if (news.unnamed) news.names.clear();
                if (executor)
                    executor([state = state, news = std::move(news)] { deliver(state, news); });
                else
                    deliver(state, news);
            }
        }
    }

    std::mutex mutex_;
    int fd_ = -1;
    std::unordered_map<int, std::vector<std::shared_ptr<State>>> watches_;
};

}  // namespace

std::unique_ptr<DirectoryWatcher> DirectoryWatcher::create(const Path& directory, Executor executor, Handler handler) {
    if (!handler) return create(directory, std::move(executor), NamedHandler());
    return create(directory, std::move(executor),
                  NamedHandler([handler = std::move(handler)](Event event, const std::vector<std::string>&) { handler(event); }));
}

std::unique_ptr<DirectoryWatcher> DirectoryWatcher::create(const Path& directory, Executor executor, NamedHandler handler) {
    auto state = std::make_shared<State>();
    state->executor = std::move(executor);
    state->handler = std::move(handler);
    if (!Inotify::shared().add(directory, state)) return nullptr;
    return std::unique_ptr<DirectoryWatcher>(new DirectoryWatcher(std::move(state)));
}

DirectoryWatcher::~DirectoryWatcher() { cancel(); }

void DirectoryWatcher::cancel() {
    NamedHandler released;  // let go after the lock, as whatever it holds may cancel watchers too
    {
        std::lock_guard lock(state_->callMutex);
        if (state_->cancelled) return;
        state_->cancelled = true;
        if (!state_->delivering) {
            released = std::move(state_->handler);
            state_->handler = nullptr;
        }
    }
    Inotify::shared().remove(state_);
}

}  // namespace varomel
