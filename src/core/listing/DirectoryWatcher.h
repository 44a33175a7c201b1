#pragma once

#include "core/model/Path.h"
#include "core/model/Executor.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace varomel {

// Watches one folder and reports raw changes: entries added, removed, renamed, written and closed,
// or with changed attributes give `contentsChanged`; the folder itself deleted, moved away or
// unmounted gives `directoryGone`. Changes inside subfolders and writes to an entry still open give
// nothing. Events delivered together give one call. Handlers run through the executor given at
// creation, one at a time; after cancel() (or destruction) no handler call starts.
class DirectoryWatcher {
public:
    enum class Event { contentsChanged, directoryGone };
    using Handler = std::function<void(Event)>;
    // Also given the names of the entries that changed; none when the change cannot be told by
    // name (events were lost, or the folder itself changed), so that all of it is to be read.
    using NamedHandler = std::function<void(Event, const std::vector<std::string>& names)>;

    // No watcher when the folder cannot be watched (missing, not a folder, no access, or the
    // system's limit of watches reached); the caller then shows the folder without watching it.
    static std::unique_ptr<DirectoryWatcher> create(const Path& directory, Executor executor, Handler handler);
    static std::unique_ptr<DirectoryWatcher> create(const Path& directory, Executor executor, NamedHandler handler);

    ~DirectoryWatcher();
    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

    // Stops the watch and releases it; may be called from any thread, also from the handler, and
    // more than once.
    void cancel();

    struct State;

private:
    explicit DirectoryWatcher(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace varomel
