#pragma once

#include "core/model/Path.h"

#include <memory>
#include <string>

namespace varomel::app::SelfTest {

// A throw-away root for a run that drives the application as a user would: a fresh folder
// (mode 0700) holding home, config, data, cache and tmp, with HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_CACHE_HOME and TMPDIR pointed there. Made before the settings are first
// read, so nothing the run writes (settings, the Trash, sessions) reaches the user's own files,
// even when the run is killed. The display stays the user's: XAUTHORITY is pinned to the user's
// file first, and XDG_RUNTIME_DIR (where a Wayland socket lives) is replaced only when unset.
// The destructor removes the root.
class ThrowAwayHome {
public:
    // None when the root cannot be made; `error` says why.
    static std::unique_ptr<ThrowAwayHome> make(const Path& temporaryDirectory, std::string& error,
                                               const std::string& prefix = "varomel-self-test-home");
    ~ThrowAwayHome();
    ThrowAwayHome(const ThrowAwayHome&) = delete;
    ThrowAwayHome& operator=(const ThrowAwayHome&) = delete;

    const Path& root() const { return root_; }
    // The run's temporary folder (TMPDIR), on the same file system as its Trash.
    Path temporaryDirectory() const { return root_ / "tmp"; }
    // Removes the root and everything in it now; later calls do nothing.
    void remove();

private:
    explicit ThrowAwayHome(Path root) : root_(std::move(root)) {}
    Path root_;
    bool removed_ = false;
};

// The temporary folder of the environment as it is now: TMPDIR when it names a folder, else /tmp.
Path environmentTemporaryDirectory();

}  // namespace varomel::app::SelfTest
