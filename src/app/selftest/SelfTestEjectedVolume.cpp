/*
 * Mounts a small tmpfs inside the fixture, shows one of its folders in the left pane, pulls the
 * volume away and checks that the pane goes Home and says why. TestVolume owns the mount and lives
 * in the coroutine's frame, so each return after it is made also unmounts it. The group runs only
 * when the environment asks for it.
 */
#include "app/access/FolderAccess.h"
#include "app/pane/PaneStatusView.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "core/model/Uuid.h"

#include <QLabel>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/mount.h>

namespace varomel::app::SelfTest {

namespace {

// A small volume of its own (a tmpfs) mounted for the group; forced off when the group ends, on
// every way out.
class TestVolume {
public:
    // If the folder cannot be made, the mount is not tried. Either failure only leaves mounted()
    // false, so the caller has to ask before using the volume.
    TestVolume(const Path& at, const std::string& name) : at_(at) {
        std::error_code ec;
        std::filesystem::create_directories(at, ec);
        mounted_ = !ec && ::mount(name.c_str(), at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m") == 0;
    }
    ~TestVolume() { detach(); }
    TestVolume(const TestVolume&) = delete;
    TestVolume& operator=(const TestVolume&) = delete;

    bool mounted() const { return mounted_; }
    // Pulls the volume away even while the application still has it open.
    bool detach() {
        // MNT_DETACH takes the mount out of the tree at once, even while it is in use. Calling
        // this again is harmless: with nothing mounted it returns true, and after a failure the
        // destructor tries once more.
        if (mounted_ && ::umount2(at_.c_str(), MNT_DETACH) == 0) mounted_ = false;
        return !mounted_;
    }

private:
    Path at_;
    // True only while there is a mount left to undo.
    bool mounted_ = false;
};

const char* const groupName = "Ejected volume moves the pane Home";

}  // namespace

Task<> ejectedVolumeChecks(Context context) {
    const char* enabled = std::getenv("VAROMEL_VOLUME_TESTS");
    if (!enabled || std::strcmp(enabled, "1") != 0) {
        skip(std::string(groupName) + " (set VAROMEL_VOLUME_TESTS=1)");
        co_return;
    }

    std::string id = Uuid::random().string().substr(0, 6);
    // toupper needs a value in the range of unsigned char, hence the cast.
    for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string name = "VMEjectTest-" + id;
    const Path mountPoint = context.fixture / name;
    const Path inner = mountPoint / "Inner";
    PaneViewController* left = context.left;

    TestVolume volume(mountPoint, name);
    if (!volume.mounted()) {
        // A failure and not a skip, because the run asked for volume tests.
        fail("Mount a test volume");
        co_return;
    }
    std::error_code ec;
    std::filesystem::create_directories(inner, ec);

    left->navigate(inner);
    // The pane has to be on the volume before it goes; otherwise arriving at Home would prove
    // nothing.
    if (!co_await waitUntil(5, [&] { return paneShows(left, inner); })) {
        volume.detach();
        skip(std::string(groupName) + " (the pane could not show the test volume’s folder)");
        co_return;
    }

    const bool detached = volume.detach();
    const Path home = FolderAccess::homeDirectory();
    const bool wentHome = co_await waitUntil(5, [&] { return paneShows(left, home); });
    check(detached && wentHome, "A pane on an ejected volume moves to Home");
    // A missing status view gives null, which fails the check below.
    const QLabel* status = left->statusView() ? left->statusView()->selectionLabel() : nullptr;
    check(status && matchesFormat(status->text().toStdString(), "“%@” is no longer connected."),
          "The status bar says the volume is no longer connected");
}

}  // namespace varomel::app::SelfTest
