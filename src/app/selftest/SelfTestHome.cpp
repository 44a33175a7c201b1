/*
 * Builds a private directory tree and points the process's HOME, XDG and TMPDIR variables into it,
 * then deletes the tree when the object goes. The environment belongs to the whole process, so
 * make has to run before other code reads these variables and while no other thread uses them.
 */
#include "app/selftest/SelfTestHome.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace varomel::app::SelfTest {

namespace fs = std::filesystem;

Path environmentTemporaryDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::error_code ec;
    // An unset or empty TMPDIR, or one that isn't a directory, falls through to /tmp.
    if (tmp && *tmp && fs::is_directory(tmp, ec)) return Path(tmp);
    return Path("/tmp");
}

std::unique_ptr<ThrowAwayHome> ThrowAwayHome::make(const Path& temporaryDirectory, std::string& error,
                                                   const std::string& prefix) {
    std::string pattern = (temporaryDirectory / (prefix + ".XXXXXX")).native();
    // mkdtemp replaces the six X's in place, so pattern holds the real name afterwards:
    // "test.XXXXXX" may become "test.a1B2c3".
    if (!::mkdtemp(pattern.data())) {
        error = "cannot make a folder in " + temporaryDirectory.native() + ": " + std::strerror(errno);
        return nullptr;
    }
    std::error_code ec;
    Path root = fs::weakly_canonical(Path(pattern), ec);
    if (ec) root = Path(pattern);
    // From here the object owns the folder, so a failure below removes it on return.
    std::unique_ptr<ThrowAwayHome> home(new ThrowAwayHome(root));

    // An existing runtime folder is kept, because sockets of the desktop session are found through
    // it.
    const bool needsRuntime = !std::getenv("XDG_RUNTIME_DIR");
    for (const char* sub : {"home", "config", "data", "cache", "tmp", "runtime"}) {
        if (std::strcmp(sub, "runtime") == 0 && !needsRuntime) continue;
        if (::mkdir((root / sub).c_str(), 0700) != 0) {
            error = "cannot make " + (root / sub).native() + ": " + std::strerror(errno);
            return nullptr;  // the destructor removes what was made
        }
    }

    // The X server's cookie is found through HOME unless XAUTHORITY names it: pin it first.
    if (!std::getenv("XAUTHORITY")) {
        // Has to happen before HOME is changed below, or the cookie would be looked for in the
        // new, empty home.
        if (const char* realHome = std::getenv("HOME"); realHome && *realHome) {
            const Path cookie = Path(realHome) / ".Xauthority";
            if (fs::exists(cookie, ec)) ::setenv("XAUTHORITY", cookie.c_str(), 1);
        }
    }
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
    if (needsRuntime) ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    return home;
}

namespace {
// Permissions come first, since a folder that can't be read can't be listed. Links are not
// followed, so nothing outside the tree is changed.
void openUp(const Path& folder) {
    ::chmod(folder.c_str(), 0700);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) openUp(entry.path());
}
}  // namespace

ThrowAwayHome::~ThrowAwayHome() { remove(); }

void ThrowAwayHome::remove() {
    if (removed_) return;
    // Set before the attempt, so the destructor does nothing after an explicit call.
    removed_ = true;
    std::error_code ec;
    // remove_all reports failure as the largest uintmax_t value.
    if (fs::remove_all(root_, ec) != static_cast<std::uintmax_t>(-1) && !ec) return;
    // Checks may leave folders without write or search permission; open them up and try again.
    openUp(root_);
    fs::remove_all(root_, ec);
}

}  // namespace varomel::app::SelfTest
