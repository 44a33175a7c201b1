#include "WindowTestSupport.h"

#include "app/commands/CommandActions.h"
#include "app/commands/Commands.h"
#include "app/jobs/Jobs.h"
#include "app/kit/Mnemonics.h"
#include "app/jobs/OperationRunner.h"
#include "app/kit/BackgroundPool.h"
#include "app/pane/PaneDrop.h"
#include "app/platform/MountTable.h"
#include "app/platform/MountWatcher.h"
#include "app/platform/Volumes.h"
#include "app/sidebar/SidebarModel.h"
#include "app/sidebar/SidebarOutlineView.h"
#include "app/sidebar/SidebarViewController.h"
#include "core/settings/Preferences.h"
#include "core/settings/Presets.h"
#include "core/settings/RenamePreset.h"
#include "core/settings/SyncPreset.h"
#include "support/Files.h"
#include "support/RtlGuard.h"
#include "support/StandIn.h"

#include <QMenu>
#include <QMimeData>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include <map>

using namespace varomel;
using namespace varomel::test;
using app::SidebarItem;
using app::SidebarModel;
using app::SidebarViewController;
using Kind = app::SidebarItem::Kind;

namespace {

// The device is the same for every volume made here, so a test that records ejecting expects
// "/dev/sdz1" whichever volume it picks.
app::Volumes::Volume volume(const Path& point, const std::string& title, bool readOnly = false, bool removable = false) {
    app::Volumes::Volume v;
    v.mountPoint = point;
    v.device = "/dev/sdz1";
    v.title = title;
    v.isReadOnly = readOnly;
    v.isRemovable = removable;
    return v;
}

// The rows of each group by their shown titles.
std::map<std::string, std::vector<std::string>> titles(const SidebarModel& model) {
    // Two groups with the same title would share one entry, and within a group the rows keep their
    // order.
    std::map<std::string, std::vector<std::string>> out;
    for (int g = 0; g < model.rowCount(); ++g) {
        const QModelIndex group = model.index(g, 0);
        // Looking the group up before its rows are read creates its entry even when it has none. A
        // heading without rows thus shows as an empty list, while a group that is not in the model
        // has no key at all.
        auto& rows = out[group.data().toString().toStdString()];
        for (int r = 0; r < model.rowCount(group); ++r) rows.push_back(model.index(r, 0, group).data().toString().toStdString());
    }
    return out;
}

// Searches group by group from the top and returns the first match. When a folder is both a place
// and a favourite with the same title, this is the place's row; the favourite must then be reached
// by its position. An unknown title gives an invalid index.
QModelIndex rowTitled(const SidebarModel& model, const std::string& title) {
    for (int g = 0; g < model.rowCount(); ++g)
        for (int r = 0; r < model.rowCount(model.index(g, 0)); ++r) {
            const QModelIndex row = model.index(r, 0, model.index(g, 0));
            if (row.data().toString().toStdString() == title) return row;
        }
    return {};
}

// Separators become "-", so that one comparison covers both the entries and the way they are
// divided.
std::vector<std::string> menuTitles(QMenu* menu) {
    std::vector<std::string> out;
    for (QAction* action : menu->actions()) out.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    return out;
}

// A sidebar over made-up volumes; what it asks of its window is written down.
class SidebarTest : public ::testing::Test, public app::SidebarDelegate {
protected:
    // Runs after all members exist, including the lists that the delegate methods write to, which
    // are declared after the sidebar. Making the fixture the delegate any earlier could let a call
    // reach a list not yet constructed.
    SidebarTest() {
        settings->registerDefaults();
        sidebar.setDelegate(this);
        sidebar.setDialogs(app::Dialogs(&automation));
        sidebar.setCommandActions(&actions);
    }
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    app::CommandRouter router;
    app::CommandActions actions{router};

    SidebarModel& model() { return *sidebar.model(); }
    // Reloads and waits until every free space is read and every folder checked.
    void reload() {
        // The order matters: the rebuild comes first, then one turn of the event loop for work
        // already queued, and only then the wait. A failed assertion here leaves only this helper,
        // not the calling test, which goes on with whatever rows there are.
        sidebar.reload();
        QTest::qWait(0);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // A row is waited for only when the made-up free space has a value for its volume. A
            // volume left out of that map, such as one whose read hangs, therefore does not use up
            // the five seconds.
            for (const auto& group : model().groups())
                for (const auto& item : group.items)
                    if (item->showsFreeSpace && freeSpace->of(item->url) && !item->detail) return false;
            return !model().isCheckingFolders();
        }, 5000));
    }
    // The title must belong to a shown row, as the result is dereferenced without a check. Tests
    // for rows that may be absent use rowTitled and isValid instead.
    SidebarItem& item(const std::string& title) { return *model().itemAt(rowTitled(model(), title)); }

    // The delegate methods only record. Nothing is opened, copied or run in this fixture, so a
    // test sees exactly what the sidebar asked for and in which order.
    void sidebarOpen(const Path& folder, app::SidebarOpenMode mode) override { opened.emplace_back(folder, mode); }
    void sidebarRunPreset(const Uuid& id, const std::vector<Path>& files) override { presetsRun.emplace_back(id, files); }
    void sidebarDrop(const std::vector<Path>& urls, const Path& into, bool move) override { drops.push_back({urls, into, move}); }
    void sidebarGiveBackKeyboard() override { ++keyboardGivenBack; }
    void sidebarFindTag(const std::string& tag) override { tagsFound.push_back(tag); }
    void sidebarReveal(const Path& url) override { revealed.push_back(url); }

    struct Drop {
        std::vector<Path> urls;
        Path into;
        bool move;
    };
    // The made-up volumes' free space. Reads of it run on background threads and may outlive the
    // test, so they share it rather than reach into the fixture.
    struct FreeSpace {
        std::mutex lock;
        std::map<Path, std::int64_t> bytes;

        // Replaces the whole map under the lock, so a reader on another thread sees either the old
        // set of volumes or the new one, never a mixture.
        void set(std::map<Path, std::int64_t> values) {
            std::lock_guard guard(lock);
            bytes = std::move(values);
        }
        std::optional<std::int64_t> of(const Path& volume) {
            std::lock_guard guard(lock);
            auto it = bytes.find(volume);
            // No entry means unknown, which differs from a volume with 0 bytes free.
            return it == bytes.end() ? std::nullopt : std::optional(it->second);
        }
    };
    // What the sidebar is made with: made-up volumes and their free space, and a home in the
    // test's folder; tests may change the reads, the folder checks and ejecting.
    SidebarViewController::System system() {
        // Called while the fixture's members are still being constructed, and again by a test that
        // builds a second model from the same places.
        SidebarViewController::System out;
        // Reads the member at call time, so a test changes the volumes by assigning to the vector
        // and reloading.
        out.places.volumes = [this] { return volumes; };
        out.places.availableCapacity = availableCapacity.function();
        out.places.checkFolder = checkFolder.function();
        // Only the home itself is created. Desktop, Documents and the others do not exist on disk
        // unless a test makes them.
        out.places.home = dir.mkdir("me");
        out.places.configHome = dir.mkdir("config");
        out.ejectVolume = ejectVolume.function();
        return out;
    }

    English english;
    TempDir dir;
    app::DialogAutomation automation;
    std::vector<app::Volumes::Volume> volumes{volume("/", "/")};
    std::shared_ptr<FreeSpace> freeSpace = std::make_shared<FreeSpace>();
    StandIn<std::optional<std::int64_t>(const Path& volume)> availableCapacity{
        [freeSpace = freeSpace](const Path& v) { return freeSpace->of(v); }};
    // Folders are checked against the real file system by default; a test replaces this to
    // simulate a disk that hangs.
    StandIn<SidebarModel::FolderCheck(const Path& folder)> checkFolder{SidebarModel::System::defaults().checkFolder};
    StandIn<void(const std::string& device, app::VolumeEject::Done done)> ejectVolume{app::VolumeEject::eject};
    SidebarViewController sidebar{settings, system()};
    std::vector<std::pair<Path, app::SidebarOpenMode>> opened;
    std::vector<std::pair<Uuid, std::vector<Path>>> presetsRun;
    std::vector<Drop> drops;
    int keyboardGivenBack = 0;
    std::vector<std::string> tagsFound;
    std::vector<Path> revealed;
};

}  // namespace

TEST(Volumes, TheRootAndMountsUnderTheUsersPlacesShowOnceEach) {
    TempDir dir;
    // The lines have the form of Linux's mountinfo: mount and parent numbers, device number, the
    // folder of the file system that is mounted, the mount point, its options, and after the dash
    // the type, the source and the file system's own options.
    const std::string table =
        "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
        "23 22 0:21 / /proc rw - proc proc rw\n"
        "24 22 0:22 / /run rw - tmpfs tmpfs rw\n"
        "25 22 8:2 / /boot rw - ext4 /dev/sda2 rw\n"
        "40 22 8:17 / /media/me/STICK rw,nosuid - vfat /dev/sdb1 rw\n"
        "41 22 8:17 / /mnt/again rw - vfat /dev/sdb1 rw\n"          // the same stick bound again
        "42 22 8:17 /photos /mnt/photos rw - vfat /dev/sdb1 rw\n"   // a folder of it bound
        "43 22 8:33 / /run/media/me/Backup ro,nosuid - ext4 /dev/sdc1 rw\n"
        "44 22 8:49 / /run/media/other/Theirs rw - ext4 /dev/sdd1 rw\n"
        "45 22 0:50 / /media/me/ram rw - tmpfs tmpfs rw\n"
        "46 22 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
        "47 22 8:65 / /home/me/disk rw - ext4 /dev/sde1 rw\n"
        "48 22 8:81 / /home/me/.cache/x rw - ext4 /dev/sdf1 rw\n"
        "49 22 8:97 / /mnt rw - xfs /dev/sdg1 rw\n";
    app::Volumes::Sources sources;
    sources.home = "/home/me";
    sources.user = "me";
    // Both folders stay empty, so the result depends on the table alone and not on the disks of
    // the machine that runs the test.
    sources.labels = dir.mkdir("labels");
    sources.blockDevices = dir.mkdir("block");
    std::vector<std::string> shown;
    std::vector<bool> readOnly;
    for (const auto& v : app::Volumes::userVisible(app::MountTable::parse(table), sources)) {
        shown.push_back(v.mountPoint.native());
        readOnly.push_back(v.isReadOnly);
    }
    // The order is that of the table. Device 8:17 appears three times but only its first mount is
    // kept. Left out are the virtual file systems, even one under /media/me, then /boot, another
    // user's media folder, the loop mount under /snap and the disk inside a hidden folder of the
    // home. A disk mounted on /mnt itself counts.
    EXPECT_EQ(shown, (std::vector<std::string>{"/", "/media/me/STICK", "/run/media/me/Backup", "/home/me/disk", "/mnt"}));
    // The third is read-only because of the mount's own options: its line says "ro,nosuid" before
    // the dash, although the file system after it says "rw".
    EXPECT_EQ(readOnly, (std::vector<bool>{false, false, true, false, false}));
}

// The home folder that decides which mounts are the user's is the one the rest of the program
// uses: HOME when it is set, not the user database's entry.
TEST(Volumes, ADiskMountedInTheHomeThatHomeNamesIsShown) {
    TempDir dir;
    const Path home = dir.mkdir("me");
    // The slash at the end is deliberate: the home must still be recognised as the parent of its
    // "disk" folder. The variable has to be set before systemSources is called below.
    test::EnvironmentGuard guard("HOME", home.native() + "/");
    const std::string table = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                              "47 22 8:65 / " + (home / "disk").native() + " rw - ext4 /dev/sde1 rw\n";
    std::vector<std::string> shown;
    for (const auto& v : app::Volumes::userVisible(app::MountTable::parse(table), app::Volumes::systemSources()))
        shown.push_back(v.mountPoint.native());
    EXPECT_EQ(shown, (std::vector<std::string>{"/", (home / "disk").native()}));
}

TEST(Volumes, RemovableMediaAndDisksOnAHotPlugBusCanBeEjected) {
    TempDir dir;
    // The kernel's device tree in miniature: a USB stick's partition and an internal disk's.
    dir.write("devices/pci0/usb1/1-1/block/sdb/removable", "0\n");
    // The USB disk says 0 in its "removable" file, just like the internal one. What sets it apart
    // is its place in the tree, below usb1, so that file alone cannot decide.
    dir.write("devices/pci0/usb1/1-1/block/sdb/sdb1/partition", "1\n");
    dir.write("devices/pci0/ata1/block/sda/removable", "0\n");
    dir.write("devices/pci0/ata1/block/sda/sda1/partition", "1\n");
    dir.write("devices/pci0/ata2/block/sr0/removable", "1\n");
    const Path block = dir.mkdir("class/block");
    // The links are relative to class/block, two levels below the test's folder, so
    // "../../devices" lands in the tree written above. A partition links to its own folder inside
    // the disk's, and "removable" lies one level up from there.
    std::filesystem::create_symlink("../../devices/pci0/usb1/1-1/block/sdb/sdb1", block / "sdb1");
    std::filesystem::create_symlink("../../devices/pci0/ata1/block/sda/sda1", block / "sda1");
    std::filesystem::create_symlink("../../devices/pci0/ata2/block/sr0", block / "sr0");
    EXPECT_TRUE(app::Volumes::isRemovableDevice("/dev/sdb1", block));
    // A whole device rather than a partition: its "removable" file lies in the very folder that
    // the link names, and its 1 is enough without a hot-plug bus.
    EXPECT_TRUE(app::Volumes::isRemovableDevice("/dev/sr0", block));
    EXPECT_FALSE(app::Volumes::isRemovableDevice("/dev/sda1", block));
    // A network source is no device node, and "nothing" has no entry under class/block. Both count
    // as not removable instead of failing.
    EXPECT_FALSE(app::Volumes::isRemovableDevice("server:/export", block));
    EXPECT_FALSE(app::Volumes::isRemovableDevice("/dev/nothing", block));
}

TEST(SidebarModel, FreeSpaceIsShortAndDecimal) {
    English english;
    // The unit is chosen before rounding: 999,999,999 bytes are below one GB, so they round to
    // "1000 MB", and 999.6 GB becomes "1000 GB". GB have one decimal below ten, hence 9.96 gives
    // "10.0 GB" while exactly ten gives "10 GB". TB keep their decimal above ten too: 12.345
    // becomes "12.3 TB".
    const std::vector<std::pair<std::int64_t, std::string>> cases{
        {999'999'999, "1000 MB"},          {1'500'000'000, "1.5 GB"},  {9'960'000'000, "10.0 GB"},
        {10'000'000'000, "10 GB"},         {999'600'000'000, "1000 GB"}, {1'000'000'000'000, "1.0 TB"},
        {0, "0 MB"},                       {12'345'000'000'000, "12.3 TB"}};
    for (const auto& [bytes, text] : cases) EXPECT_EQ(SidebarModel::shortFreeSpace(bytes), text) << bytes;
    // In Arabic the digits are Arabic-Indic, as in every other size; the point stays.
    L10n::setBundle(L10n::Bundle::forLanguage("ar"));
    // Sets the right-to-left state for the checks below. The expected texts wrap the number in the
    // Unicode isolates U+2068 and U+2069, which keep its characters together and in order beside
    // the Arabic unit.
    test::RtlGuard rtl(true);
    EXPECT_EQ(SidebarModel::shortFreeSpace(57'000'000'000), "\u2068٥٧\u2069 ج.ب");
    EXPECT_EQ(SidebarModel::shortFreeSpace(1'500'000'000), "\u2068١.٥\u2069 ج.ب");
    // The bundle is shared by the whole program, so English has to be put back for the tests that
    // run after this one. The expectations above do not leave the function when they fail, so this
    // line is still reached.
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}

TEST_F(SidebarTest, GroupsHoldVolumesPlacesFavouritesAndTagsAndPresetsOnlyWhenThereAreAny) {
    // A USB stick's label is anyone's bytes: an invalid one shows as a visible escape.
    volumes.push_back(volume("/media/me/x", "Stick\xFF"));
    reload();
    auto groups = titles(model());
    // The four user folders are listed although none has been created under "me": a place does not
    // need to exist to have its row.
    EXPECT_EQ(groups["Locations"],
              (std::vector<std::string>{"/", "Stick‹\\xFF›", "me", "Desktop", "Documents", "Downloads", "Applications"}));
    // Counted before the map is indexed, since operator[] would add a missing group and make the
    // check pass for nothing. The same goes for "Presets" below.
    ASSERT_EQ(groups.count("Favorites"), 1u);
    EXPECT_TRUE(groups["Favorites"].empty());
    EXPECT_EQ(groups["Tags"], (std::vector<std::string>{"Red", "Orange", "Yellow", "Green", "Blue", "Purple", "Gray"}));
    EXPECT_EQ(groups.count("Presets"), 0u);
    // Locations, Favorites and Tags. Favourites keep their heading when empty, which leaves a
    // place to drop the first one; presets do not.
    EXPECT_EQ(model().rowCount(), 3);
    EXPECT_EQ(item("Documents").url, dir.path() / "me/Documents");
    EXPECT_EQ(item("Applications").url, "/usr/share/applications");
    EXPECT_EQ(item("Desktop").kind, Kind::folder);

    // The desktop's own names of the user folders count.
    dir.write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    RenamePreset preset;
    preset.id = Uuid::random();
    preset.name = "Photos";
    Presets::save(*settings, std::vector<RenamePreset>{preset}, Preferences::renamePresetsKey);
    settings->setFavorites({dir.mkdir("work")});
    reload();
    groups = titles(model());
    // The row is still found as "Documents": the user-dirs file changes where it leads, not its
    // title. "$HOME" stands for the home handed to the model, not for that of the process running
    // the test.
    EXPECT_EQ(item("Documents").url, dir.path() / "me/Dokumente");
    EXPECT_EQ(groups["Favorites"], (std::vector<std::string>{"work"}));
    EXPECT_EQ(groups["Presets"], (std::vector<std::string>{"Photos"}));
    EXPECT_EQ(item("Photos").presetID, preset.id);

    // A second model with the same places, so that the setting is the only difference. The stick
    // and the home "me" vanish, while the root and the standard folders stay.
    auto withoutPersonal = system().places;
    withoutPersonal.hidesPersonalLocations = true;
    SidebarModel screenshot(settings, withoutPersonal);
    screenshot.reload();
    // This model is not the sidebar's, so the fixture's reload() does not cover it and its folder
    // checks are waited for here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screenshot.isCheckingFolders(); }, 5000));
    EXPECT_EQ(titles(screenshot)["Locations"], (std::vector<std::string>{"/", "Desktop", "Documents", "Downloads", "Applications"}));
}

TEST_F(SidebarTest, FreeSpaceShowsOnWritableVolumesAndTheRootAndRemovableOnesCanBeEjected) {
    // The root is read-only on purpose: it shows its free space all the same, unlike the read-only
    // CD, for which a value is known too.
    volumes = {volume("/", "/", true), volume("/media/me/cd", "CD", true, true), volume("/media/me/usb", "USB", false, true),
               volume("/mnt/hung", "Hung")};
    // "/mnt/hung" has no entry, which keeps reload() from waiting for a value that cannot come
    // while its read is blocked.
    freeSpace->set({{"/", 1'500'000'000}, {"/media/me/cd", 1'000'000}, {"/media/me/usb", 10'000'000'000}});
    // A volume that never answers: its read blocks a worker, not the window.
    auto release = std::make_shared<std::atomic<bool>>(false);
    // Takes its state by value through shared pointers, because the blocked read may still be
    // running when the test and its fixture are gone.
    availableCapacity.set([freeSpace = freeSpace, release](const Path& v) {
        if (v == "/mnt/hung")
            while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return freeSpace->of(v);
    });
    reload();
    EXPECT_EQ(item("/").detail, "1.5 GB");
    EXPECT_EQ(item("CD").detail, std::nullopt);
    EXPECT_EQ(item("USB").detail, "10 GB");
    EXPECT_EQ(item("Hung").detail, std::nullopt);
    // Neither the root nor a row's symbol follows from free space: the removable flag of the
    // volume decides on ejecting and on the external or internal drive.
    EXPECT_FALSE(item("/").isEjectable);
    EXPECT_TRUE(item("CD").isEjectable);
    EXPECT_EQ(item("USB").symbol, "externaldrive");
    EXPECT_EQ(item("/").symbol, "internaldrive");
    EXPECT_EQ(rowTitled(model(), "CD").data(Qt::AccessibleTextRole).toString().toStdString(), "CD, volume");
    // Free space is spoken only when the row shows it, so the CD's text above ends after "volume".
    EXPECT_EQ(rowTitled(model(), "USB").data(Qt::AccessibleTextRole).toString().toStdString(), "USB, volume, 10 GB free");
    // A second rebuild shows the known free space at once and asks no second time of the hung one.
    sidebar.reload();
    // Nothing is awaited between the rebuild and this check, so the value must come from what the
    // model already knows, not from a new read.
    EXPECT_EQ(item("USB").detail, "10 GB");
    *release = true;
}

TEST_F(SidebarTest, TheActiveFolderLightsItsRowByItsRealPath) {
    const Path work = dir.mkdir("work");
    const Path link = dir.path() / "link";
    // The favourite is saved under the link's path while the pane will report the folder behind
    // it. The two match only once the link has been resolved, which the folder checks awaited in
    // reload() do.
    std::filesystem::create_symlink(work, link);
    const Path documents = dir.mkdir("me/Documents");
    settings->setFavorites({link, documents});
    reload();
    // An empty text stands for no selected row, so that the last check can tell "nothing lit" from
    // a wrong row.
    auto selectedTitle = [&]() -> std::string {
        auto rows = sidebar.outlineView()->selectionModel()->selectedRows();
        return rows.isEmpty() ? "" : rows.first().data().toString().toStdString();
    };
    // Both rows for this folder are titled "Documents", so only the kind tells the place from the
    // favourite. It takes the first selected row, so a selection must exist.
    auto selectedKind = [&] {
        return model().itemAt(sidebar.outlineView()->selectionModel()->selectedRows().first())->kind;
    };
    sidebar.setCurrentDirectory(work);  // the favourite names it through a link
    EXPECT_EQ(selectedTitle(), "link");
    sidebar.setCurrentDirectory(documents / ".");  // both a place and a favourite: the place wins
    EXPECT_EQ(selectedTitle(), "Documents");
    EXPECT_EQ(selectedKind(), Kind::folder);
    // A folder that no row stands for has to clear the selection; otherwise the row of the folder
    // shown before would stay lit.
    sidebar.setCurrentDirectory(dir.mkdir("elsewhere"));
    EXPECT_EQ(selectedTitle(), "");
}

TEST_F(SidebarTest, OpeningRowsByKindAndKeys) {
    settings->setFavorites({dir.mkdir("work")});
    reload();
    // Alt and Shift both mean the other pane and Control a new tab. With Alt and Control together,
    // Alt wins.
    const std::vector<std::pair<Qt::KeyboardModifiers, app::SidebarOpenMode>> cases{
        {Qt::NoModifier, app::SidebarOpenMode::activePane},
        {Qt::AltModifier, app::SidebarOpenMode::otherPane},
        {Qt::ShiftModifier, app::SidebarOpenMode::otherPane},
        {Qt::ControlModifier, app::SidebarOpenMode::newTab},
        {Qt::AltModifier | Qt::ControlModifier, app::SidebarOpenMode::otherPane}};
    for (const auto& [keys, mode] : cases) sidebar.open(item("work"), keys);
    // Stops the test when the counts differ, because the loop below indexes the recorded calls by
    // the position of the case.
    ASSERT_EQ(opened.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(opened[i].first, dir.path() / "work");
        EXPECT_EQ(opened[i].second, cases[i].second) << i;
    }
    // A tag has no folder, so opening it goes to the delegate's search method and adds nothing to
    // the opened folders.
    sidebar.open(item("Red"), Qt::NoModifier);
    EXPECT_EQ(tagsFound, (std::vector<std::string>{"Red"}));

    // Return opens the selected row; Escape and Tab hand the keyboard back.
    opened.clear();
    // Shown before keys and clicks are sent: the view needs a layout for the position used below
    // and has to be able to take the focus.
    sidebar.show();
    sidebar.outlineView()->setFocus();
    sidebar.outlineView()->setCurrentIndex(rowTitled(model(), "Downloads"));
    QTest::keyClick(sidebar.outlineView(), Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, dir.path() / "me/Downloads");
    QTest::keyClick(sidebar.outlineView(), Qt::Key_Escape);
    QTest::keyClick(sidebar.outlineView(), Qt::Key_Tab);
    // One for Escape and one for Tab. Neither key may be swallowed by the view or only move its
    // selection.
    EXPECT_EQ(keyboardGivenBack, 2);

    // A click on a heading opens nothing.
    opened.clear();
    const QModelIndex heading = model().index(0, 0);
    // The centre of the heading is given in the coordinates of the viewport, so the click has to
    // go to the viewport and not to the view itself.
    QTest::mouseClick(sidebar.outlineView()->viewport(), Qt::LeftButton, {}, sidebar.outlineView()->visualRect(heading).center());
    EXPECT_TRUE(opened.empty());
}

TEST_F(SidebarTest, ArrowKeysPassOverTheGroupHeadings) {
    settings->setFavorites({dir.mkdir("work")});
    reload();
    sidebar.show();
    app::SidebarOutlineView* outline = sidebar.outlineView();
    outline->setFocus();
    const QModelIndex locations = model().index(0, 0);
    // The titles are kept as text rather than as model indexes, so they can still be used after
    // the reload at the end of this test.
    const std::string first = model().index(0, 0, locations).data().toString().toStdString();
    const std::string lastPlace =
        model().index(model().rowCount(locations) - 1, 0, locations).data().toString().toStdString();
    auto selected = [&]() -> std::string {
        const auto rows = outline->selectionModel()->selectedRows();
        return rows.isEmpty() ? "" : rows.first().data().toString().toStdString();
    };
    struct Case {
        std::string from;
        Qt::Key key;
        std::string to;
    };
    // "work" is the only favourite, so a heading lies right above and right below it. Down from
    // the last place has to skip "Favorites", and Down from "work" has to skip "Tags". Above the
    // first place there is only a heading, so Up stays put, and Home stops at the first place
    // instead of the heading.
    const std::vector<Case> cases{
        {lastPlace, Qt::Key_Down, "work"}, {"work", Qt::Key_Up, lastPlace}, {"work", Qt::Key_Down, "Red"},
        {"Red", Qt::Key_Up, "work"},      {first, Qt::Key_Up, first},       {"Red", Qt::Key_Home, first},
    };
    for (const auto& c : cases) {
        outline->setCurrentIndex(rowTitled(model(), c.from));
        // Makes sure that the start is right, so that a failure after the key press can be blamed
        // on the key alone.
        ASSERT_EQ(selected(), c.from);
        QTest::keyClick(outline, c.key);
        EXPECT_EQ(selected(), c.to) << c.from << " " << QKeySequence(c.key).toString().toStdString();
    }

    // With no favourites, one key passes both headings.
    settings->setFavorites({});
    reload();
    // The empty Favorites group keeps its heading, which now stands directly above that of Tags. A
    // step that skipped just one heading would get stuck between them.
    outline->setCurrentIndex(rowTitled(model(), lastPlace));
    QTest::keyClick(outline, Qt::Key_Down);
    EXPECT_EQ(selected(), "Red");
    QTest::keyClick(outline, Qt::Key_Up);
    EXPECT_EQ(selected(), lastPlace);
}

TEST_F(SidebarTest, AMissingFavouriteOffersToBeRemovedAndIsNeverOpened) {
    const Path gone = dir.path() / "gone";
    const Path kept = dir.path() / "kept";
    settings->setFavorites({gone, kept});
    reload();
    EXPECT_TRUE(item("gone").isMissing);
    EXPECT_EQ(rowTitled(model(), "gone").data(Qt::AccessibleTextRole).toString().toStdString(), "gone, favorite, can’t be found");
    sidebar.open(item("gone"), Qt::NoModifier);  // no prepared answer: removed
    // The missing folder leads to a question instead of being opened. With no answer prepared, the
    // automation confirms it, and the favourite leaves the settings.
    EXPECT_EQ(automation.alerts, (std::vector<std::string>{"“gone” can’t be found."}));
    EXPECT_EQ(settings->favorites(), (std::vector<Path>{kept}));
    reload();
    // The answer no keeps the favourite. Neither answer may open the folder, which the check of
    // the recorded calls shows for both.
    automation.confirmResponses = {false};
    sidebar.open(item("kept"), Qt::NoModifier);
    EXPECT_EQ(settings->favorites(), (std::vector<Path>{kept}));
    EXPECT_TRUE(opened.empty());

    // The folder back in its place shows normally at the next rebuild.
    std::filesystem::create_directory(kept);
    // Whether a favourite is missing is found out again by this rebuild, so the state remembered
    // from the earlier check must not stick.
    reload();
    EXPECT_FALSE(item("kept").isMissing);
}

TEST_F(SidebarTest, AFavouriteOnADiskThatDoesNotAnswerNeverHoldsUpTheSidebar) {
    const Path hung = "/mnt/hung/work";
    const Path gone = dir.path() / "gone";
    const Path link = dir.path() / "link";
    std::filesystem::create_symlink(dir.mkdir("real"), link);
    // Three cases in one list: a folder whose check hangs, one that does not exist and one reached
    // through a link. The last two have to be settled while the first is still pending.
    settings->setFavorites({hung, gone, link});
    // Shared with the workers, which may outlive a failed test; the disk answers when it ends.
    auto release = std::make_shared<std::atomic<bool>>(false), onTheUiThread = std::make_shared<std::atomic<bool>>(false);
    // A shared pointer runs its deleter even when it holds null, so this lifts the block however
    // the test ends, including at a failed assertion. Without it, a worker would loop for good.
    const std::shared_ptr<void> answerAtTheEnd(nullptr, [release](void*) { *release = true; });
    // Keeps the check that was set before and ends with it, so the workers still get real answers
    // about the folders.
    checkFolder.set([release, onTheUiThread, hung, check = checkFolder.get()](const Path& folder) {
        // A check on the UI thread is noted and never made to wait. The mistake then shows up as a
        // failed expectation rather than a frozen test.
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) *onTheUiThread = true;
        else if (folder == hung)
            while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return check(folder);
    });
    // The sidebar's own reload is called here because the fixture's waits until no folder is being
    // checked, which cannot happen while this one hangs.
    sidebar.reload();  // returns while the check of "work" hangs
    EXPECT_FALSE(*onTheUiThread);
    EXPECT_EQ(rowTitled(model(), "work").data().toString(), QStringLiteral("work"));
    EXPECT_FALSE(item("work").isMissing);  // not known yet: shown as it was saved
    // The others come back meanwhile: the gone one dimmed, the link's row lit by its real path.
    sidebar.setCurrentDirectory(dir.path() / "real");
    // value(0) gives an invalid index when nothing is selected, and so an empty text, which lets
    // this be polled before any row is lit.
    auto lit = [&] { return sidebar.outlineView()->selectionModel()->selectedRows().value(0).data().toString(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("gone").isMissing && lit() == QStringLiteral("link"); }, 5000));
    // Dimmed means the palette's colour for disabled text, so the row follows the desktop's theme.
    EXPECT_EQ(rowTitled(model(), "gone").data(Qt::ForegroundRole).value<QBrush>().color(),
              QApplication::palette().color(QPalette::Disabled, QPalette::Text));
    sidebar.reload();  // known at once after a rebuild, and no second wait on the hung disk
    EXPECT_TRUE(item("gone").isMissing);
    *release = true;
    // Once released, the check looks at the real path, which is not there. The late answer must
    // still reach the row without another reload.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("work").isMissing; }, 5000));
    EXPECT_FALSE(*onTheUiThread);
    // Waits for the workers to finish, so that no check started here runs on into the next test.
    app::backgroundPool().waitForDone();
}

TEST_F(SidebarTest, TheContextMenuFollowsTheRowsKind) {
    volumes = {volume("/", "/"), volume("/media/me/usb", "USB", false, true)};
    const Path documents = dir.mkdir("me/Documents");
    // The order counts: "gone" is the second favourite and is picked by that position below. The
    // folder "Documents" is both a place and a favourite.
    settings->setFavorites({documents, dir.path() / "gone", dir.mkdir("work")});
    RenamePreset preset;
    preset.id = Uuid::random();
    preset.name = "Photos";
    Presets::save(*settings, std::vector<RenamePreset>{preset}, Preferences::renamePresetsKey);
    reload();
    // The entries common to rows that lead to a folder, in menu order. Kinds that offer more add
    // them after a separator, which plus() appends.
    const std::vector<std::string> opening{"Open", "Open in Other Pane", "Open in New Tab", "Reveal in Pane"};
    auto plus = [&](std::vector<std::string> more) {
        auto all = opening;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    auto menuOf = [&](const QModelIndex& row) {
        // The caller owns the menu, hence the smart pointer. A menu is expected for every row,
        // even for none at all, since its actions are read without a check for null.
        std::unique_ptr<QMenu> menu(sidebar.contextMenu(row));
        return menuTitles(menu.get());
    };
    EXPECT_EQ(menuOf(rowTitled(model(), "/")), opening);
    EXPECT_EQ(menuOf(rowTitled(model(), "USB")), plus({"-", "Eject “USB”"}));
    EXPECT_EQ(menuOf(rowTitled(model(), "Downloads")), plus({"-", "Add to Favorites"}));
    EXPECT_EQ(menuOf(rowTitled(model(), "Documents")), opening);  // already a favourite
    // Second group, second row: the missing favourite. It cannot be opened or revealed, so
    // removing it is all that is offered.
    EXPECT_EQ(menuOf(model().index(1, 0, model().index(1, 0))), (std::vector<std::string>{"Remove from Favorites"}));
    EXPECT_EQ(menuOf(rowTitled(model(), "work")), plus({"-", "Remove from Favorites"}));
    // Tags, headings and the empty area give a menu without entries, not one with entries switched
    // off.
    EXPECT_EQ(menuOf(rowTitled(model(), "Red")), std::vector<std::string>{});
    EXPECT_EQ(menuOf(model().index(0, 0)), std::vector<std::string>{});
    EXPECT_EQ(menuOf(QModelIndex()), std::vector<std::string>{});
    // A preset is no folder, so the opening entries are missing and no separator is needed.
    EXPECT_EQ(menuOf(rowTitled(model(), "Photos")), (std::vector<std::string>{"Remove Preset"}));

}

// The items of the sidebar's, a tab's and Find Files' menus are rows of the table of commands:
// each is on as long as what it stands for is still there, shows the row's key, and does through
// the window's handlers what the menu says.
TEST_F(WindowTest, ContextMenuItemsAreCommandsThatActOnTheirRow) {
    const Path a = dir.mkdir("a"), b = dir.mkdir("b"), work = dir.mkdir("work"), home = dir.mkdir("me");
    const Path downloads = dir.mkdir("me/Downloads");
    settings->setFavorites({work});
    RenamePreset preset;
    preset.id = Uuid::random();
    preset.name = "Photos";
    Presets::save(*settings, std::vector<RenamePreset>{preset}, Preferences::renamePresetsKey);
    std::vector<app::Volumes::Volume> volumes{volume("/", "/"), volume(dir.mkdir("usb"), "USB", false, true)};
    // Holds the test's own vector by reference, so that taking a volume out and reloading makes
    // its row disappear further down.
    system.sidebar.places.volumes = [&volumes] { return volumes; };
    system.sidebar.places.home = home;
    std::vector<std::string> ejected;
    // Only notes the device and reports back at once, so nothing is really unmounted and no eject
    // stays pending.
    system.sidebar.ejectVolume = [&](const std::string& device, app::VolumeEject::Done done) {
        ejected.push_back(device);
        done(std::nullopt);
    };
    show(a, b);
    auto* left = controller->leftPane();
    auto* right = controller->rightPane();
    app::SidebarViewController* sidebar = controller->sidebar();
    // Validates the menu first, so that an entry's enabled state is the current one when the
    // caller looks at it, then compares titles without their mnemonic marks. A missing title is
    // reported here and gives null, which callers have to check.
    auto entry = [&](QMenu* menu, const std::string& title) -> QAction* {
        controller->router().validateMenu(menu);
        for (QAction* action : menu->actions())
            if (app::Mnemonics::plain(action->text()).toStdString() == title) return action;
        ADD_FAILURE() << "no " << title;
        return nullptr;
    };
    auto sidebarMenu = [&](const std::string& row) {
        return std::unique_ptr<QMenu>(sidebar->contextMenu(rowTitled(*sidebar->model(), row)));
    };
    struct Case {
        const char* row;
        const char* entry;
        std::function<bool()> done;
    };
    // The cases run in order on one window and build on each other. The second adds a tab on the
    // left, and the third and fourth move that new tab on to "/" and then to the test's folder.
    // Removing "work" comes after the cases that need its row.
    const std::vector<Case> cases{
        {"work", "Open in Other Pane", [&] { return right->directory() == work; }},
        {"work", "Open in New Tab", [&] { return left->tabs().size() == 2 && left->directory() == work; }},
        {"/", "Open", [&] { return left->directory() == Path("/"); }},
        {"work", "Reveal in Pane",
         [&] { return left->directory() == dir.path() && left->focusedItem() && left->focusedItem()->name == "work"; }},
        {"Downloads", "Add to Favorites", [&] { return settings->isFavorite(downloads); }},
        {"work", "Remove from Favorites", [&] { return !settings->isFavorite(work); }},
        {"USB", "Eject “USB”", [&] { return ejected == std::vector<std::string>{"/dev/sdz1"}; }},
        {"Photos", "Remove Preset", [&] { return Presets::load<RenamePreset>(*settings, Preferences::renamePresetsKey).empty(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " › " + c.entry);
        // Opening in the other pane can make that one active, so the left pane is put back before
        // each menu; "Open" would otherwise act on the wrong side.
        controller->activate(left, true);
        auto menu = sidebarMenu(c.row);
        QAction* action = entry(menu.get(), c.entry);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
        // Loading a folder ends later than the click on the entry, so the result is polled for
        // rather than checked at once.
        EXPECT_TRUE(QTest::qWaitFor(c.done, 5000));
    }

    // A menu that outlived its row shows its items off and they do nothing.
    ejected.clear();
    auto staleUsb = sidebarMenu("USB");
    // USB is the last volume. The menu was made while it was still there, and entry() validates it
    // again only after the rebuild.
    volumes.pop_back();
    sidebar->reload();
    QAction* eject = entry(staleUsb.get(), "Eject “USB”");
    ASSERT_NE(eject, nullptr);
    EXPECT_FALSE(eject->isEnabled());
    // Switched on by force, so that the disabled state is not what stops the action: its handler
    // has to notice by itself that the row is gone.
    eject->setEnabled(true);
    eject->trigger();
    QTest::qWait(0);
    EXPECT_TRUE(ejected.empty());

    // A tab's menu closes that tab, not the one shown, and shows the key of Close Tab.
    ASSERT_EQ(left->tabs().size(), 2u);
    // Shows the second tab while the menu is made for the first. If the entry closed the shown
    // tab, the one left over would display "a" instead of the test's folder checked at the end.
    left->tabs().select(1);
    std::unique_ptr<QMenu> tabMenu(left->tabMenu(0, left));
    QAction* close = entry(tabMenu.get(), "Close Tab");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->shortcut(), controller->commandActions().action(app::Commands::closeTab)->shortcut());
    EXPECT_TRUE(close->isEnabled());
    close->trigger();
    ASSERT_EQ(left->tabs().size(), 1u);
    EXPECT_EQ(left->directory(), dir.path());
}

TEST_F(WindowTest, SidebarClicksOpenInTheActivePaneTheOtherOrANewTab) {
    const Path a = dir.mkdir("a"), b = dir.mkdir("b"), target = dir.mkdir("target");
    settings->setFavorites({target});
    show(a, b);
    auto* outline = controller->sidebar()->outlineView();
    auto* model = controller->sidebar()->model();
    // The row is looked up anew for each click, because opening a folder may have rebuilt or
    // reselected rows in between. It is scrolled into view so that its centre is a point that can
    // really be clicked.
    auto click = [&](Qt::KeyboardModifiers keys, Qt::MouseButton button = Qt::LeftButton) {
        const QModelIndex row = rowTitled(*model, "target");
        ASSERT_TRUE(row.isValid());
        outline->scrollTo(row);
        QTest::mouseClick(outline->viewport(), button, keys, outline->visualRect(row).center());
    };
    auto* left = controller->leftPane();
    auto* right = controller->rightPane();
    waitBoth([&] {
        click(Qt::ShiftModifier);
        left->navigate(a);  // the other pane alone would not end the wait
    });
    EXPECT_EQ(right->directory(), target);
    // Opening in the other pane also moves activity and keyboard focus there, which is why the
    // following steps first activate the left pane again.
    EXPECT_EQ(controller->activePane(), right);
    EXPECT_EQ(QApplication::focusWidget(), right->tableView());
    // The sidebar lights the row of the active pane's folder.
    EXPECT_EQ(outline->selectionModel()->selectedRows().first().data().toString(), QStringLiteral("target"));

    controller->activate(left, true);
    // Watches from before the click so that no load can be missed. The right pane already shows
    // the target, so its folder would prove nothing; a finished load does.
    QSignalSpy rightLoaded(right, &app::PaneViewController::loadFinished);
    click(Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rightLoaded.count() > 0; }, 5000));
    EXPECT_EQ(controller->activePane(), right);

    controller->activate(left, true);
    QSignalSpy leftLoaded(left, &app::PaneViewController::loadFinished);
    click(Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return leftLoaded.count() > 0; }, 5000));
    // The new tab goes right after the old one and is shown, while the old tab keeps its folder.
    EXPECT_EQ(left->tabs().size(), 2u);
    EXPECT_EQ(left->tabs().activeIndex(), 1);
    EXPECT_EQ(left->directory(), target);
    EXPECT_EQ(left->tabs().at(0).directory, a);

    QSignalSpy middle(left, &app::PaneViewController::loadFinished);
    // The middle button opens a new tab without any key, so the left pane now has three.
    click(Qt::NoModifier, Qt::MiddleButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return middle.count() > 0; }, 5000));
    EXPECT_EQ(left->tabs().size(), 3u);
}

TEST_F(WindowTest, AChangeOfTheMountTableRebuildsTheSidebar) {
    const Path a = dir.mkdir("a");
    const std::string root = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    std::string table = root + "40 22 8:17 / /media/stick rw - vfat /dev/sdb1 rw\n";
    // The function returns the string as it is at the time of the call, so assigning to it is
    // enough to change what is mounted.
    mountTable([&] { return table; });
    show(a, a);
    auto* model = controller->sidebar()->model();
    EXPECT_TRUE(rowTitled(*model, "stick").isValid());
    auto* watcher = controller->findChild<app::MountWatcher*>();
    table = root;
    // Reports the change directly instead of waiting for the system. The next line looks at the
    // rows without a wait, so the rebuild must be done when this call returns.
    watcher->tableChanged();
    EXPECT_FALSE(rowTitled(*model, "stick").isValid());
    table = root + "41 22 8:33 / /media/other rw - ext4 /dev/sdc1 rw\n";
    watcher->tableChanged();
    EXPECT_TRUE(rowTitled(*model, "other").isValid());
}

namespace {

// Builds what a drag carries: the files as a URI list and, only when a favourite is being dragged,
// its position in the list. The caller owns the result.
QMimeData* filesData(const std::vector<Path>& files, std::optional<int> favoriteIndex = std::nullopt) {
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString(app::PaneDrop::uriListFor(files)));
    if (favoriteIndex)
        data->setData(QString::fromLatin1(SidebarViewController::favoriteIndexType), QByteArray::number(*favoriteIndex));
    return data;
}

}  // namespace

TEST_F(SidebarTest, FavouritesAreReorderedAndAddedByDropping) {
    std::vector<Path> favorites;
    for (const char* name : {"f0", "f1", "f2", "f3"}) favorites.push_back(dir.mkdir(name));
    settings->setFavorites(favorites);
    reload();
    const app::SidebarGroup* group = model().favoritesGroup();
    ASSERT_TRUE(group);
    // Counts how often the settings report a change, which tells a drop that stores the same order
    // from one that stores nothing.
    int stores = 0;
    const auto observer = settings->addObserver([&] { ++stores; });
    // Validates and then accepts with the same target, as a real drag does. Validation may rewrite
    // the target's position, and accepting sees that change. It also takes ownership of the data.
    auto drop = [&](QMimeData* raw, int childIndex, Qt::DropAction expected) {
        std::unique_ptr<QMimeData> data(raw);
        app::SidebarDropTarget target{group, nullptr, childIndex};
        EXPECT_EQ(sidebar.validateDrop(data.get(), target, Qt::NoModifier), expected) << childIndex;
        return sidebar.acceptDrop(data.get(), target, Qt::NoModifier);
    };
    // The first onto the gap after the third: third place.
    EXPECT_TRUE(drop(filesData({favorites[0]}, 0), 3, Qt::MoveAction));
    // The gap is counted in the list as it was before the move. Taking out the first entry shifts
    // the rest by one, so gap 3 becomes index 2: f1, f2, f0, f3.
    EXPECT_EQ(settings->favorites(), (std::vector<Path>{favorites[1], favorites[2], favorites[0], favorites[3]}));
    // Onto the gap right after itself: the same order, stored all the same.
    settings->setFavorites(favorites);
    stores = 0;
    // Gap 1 becomes index 0 once the entry is taken out, which is where it came from.
    EXPECT_TRUE(drop(filesData({favorites[0]}, 0), 1, Qt::MoveAction));
    EXPECT_EQ(settings->favorites(), favorites);
    EXPECT_EQ(stores, 1);

    // Folders from elsewhere: new ones at the gap in their dropped order, known ones left out.
    const Path n1 = dir.mkdir("n1"), n2 = dir.mkdir("n2");
    EXPECT_TRUE(drop(filesData({n1, favorites[2], n2}), 0, Qt::LinkAction));
    // The known f2 is skipped and keeps its place, while n1 and n2 stay in their dropped order
    // around it.
    EXPECT_EQ(settings->favorites(), (std::vector<Path>{n1, n2, favorites[0], favorites[1], favorites[2], favorites[3]}));
    stores = 0;
    EXPECT_FALSE(drop(filesData({favorites[1]}), 2, Qt::LinkAction));  // looks fine, adds nothing
    EXPECT_EQ(stores, 0);
    // A stale index is no reorder: the folder is already a favourite, so nothing happens.
    EXPECT_FALSE(drop(filesData({favorites[1]}, 40), 0, Qt::MoveAction));

    // Links to folders and files are no favourites.
    const Path link = dir.path() / "link";
    std::filesystem::create_symlink(n1, link);
    // Refused already while hovering, unlike the known folders above, which are only turned down
    // when dropped.
    EXPECT_FALSE(drop(filesData({link}), 0, Qt::IgnoreAction));
    EXPECT_FALSE(drop(filesData({dir.write("file.txt")}), 0, Qt::IgnoreAction));

    // Onto the heading: at the end; a favourite dragged there is refused.
    const Path n3 = dir.mkdir("n3");
    // The group is fetched again after the rebuild, so that the targets below refer to the current
    // one.
    reload();
    group = model().favoritesGroup();
    app::SidebarDropTarget heading{group, nullptr, -1};
    std::unique_ptr<QMimeData> data(filesData({n3}));
    EXPECT_EQ(sidebar.validateDrop(data.get(), heading, Qt::NoModifier), Qt::LinkAction);
    // -1 means the heading itself. Validation turns it into the gap after the six favourites, n1,
    // n2 and f0 to f3, so that the drop is shown where it will land.
    EXPECT_EQ(heading.childIndex, 6);
    // Gets a fresh -1 instead of the rewritten target, so accepting has to find the end of the
    // list without help from validation.
    EXPECT_TRUE(sidebar.acceptDrop(data.get(), {group, nullptr, -1}, Qt::NoModifier));
    EXPECT_EQ(settings->favorites().back(), n3);
    // Index 2 is right for f0 here, behind n1 and n2. The refusal thus comes from the heading and
    // not from a stale index.
    EXPECT_FALSE(drop(filesData({favorites[0]}, 2), -1, Qt::IgnoreAction));
    // The observer writes to a local variable, while the settings belong to the fixture and live
    // longer than this function.
    settings->removeObserver(observer);
}

TEST_F(SidebarTest, FilesDroppedOnAFolderRowAreCopiedOrMovedAndPresetsTakeExactlyTheDroppedFiles) {
    const Path target = dir.mkdir("target");
    settings->setFavorites({target, dir.path() / "gone"});
    RenamePreset rename;
    rename.id = Uuid::random();
    rename.name = "Photos";
    Presets::save(*settings, std::vector<RenamePreset>{rename}, Preferences::renamePresetsKey);
    SyncPreset sync;
    sync.id = Uuid::random();
    sync.name = "Backup";
    Presets::save(*settings, std::vector<SyncPreset>{sync}, Preferences::syncPresetsKey);
    reload();
    // The second name holds a byte that is not valid UTF-8. It has to come through the URI list
    // unchanged, which the comparisons with "files" below check.
    const std::vector<Path> files{dir.write("a.txt"), dir.write("b\xFF.txt")};
    // A target that names a row, with -1 as the position, means onto the row itself rather than
    // into a gap beside it.
    auto on = [&](const std::string& title) {
        const QModelIndex row = rowTitled(model(), title);
        return app::SidebarDropTarget{model().groupOf(row), model().itemAt(row), -1};
    };
    auto action = [&](QMimeData* raw, const std::string& title, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        std::unique_ptr<QMimeData> data(raw);
        auto t = on(title);
        return sidebar.validateDrop(data.get(), t, keys);
    };
    EXPECT_EQ(action(filesData(files), "target"), Qt::CopyAction);
    EXPECT_EQ(action(filesData(files), "target", Qt::ShiftModifier), Qt::MoveAction);
    EXPECT_EQ(action(filesData(files), "Downloads"), Qt::CopyAction);
    EXPECT_EQ(action(filesData({target / "."}), "target"), Qt::IgnoreAction);  // onto itself
    EXPECT_EQ(action(filesData(files), "gone"), Qt::IgnoreAction);
    EXPECT_EQ(action(filesData(files), "Red"), Qt::IgnoreAction);
    // A sync preset takes no dropped files, while the rename preset "Photos" does.
    EXPECT_EQ(action(filesData(files), "Backup"), Qt::IgnoreAction);
    // The position in the data marks the drag as moving a favourite. It must not turn into copying
    // the folder somewhere or running a preset on it, even though the same data also lists a file.
    EXPECT_EQ(action(filesData({target}, 0), "Downloads"), Qt::IgnoreAction);  // a favourite dragged
    EXPECT_EQ(action(filesData({target}, 0), "Photos"), Qt::IgnoreAction);
    EXPECT_EQ(action(new QMimeData, "target"), Qt::IgnoreAction);

    std::unique_ptr<QMimeData> data(filesData(files));
    EXPECT_TRUE(sidebar.acceptDrop(data.get(), on("target"), Qt::ShiftModifier));
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].urls, files);
    EXPECT_EQ(drops[0].into, target);
    EXPECT_TRUE(drops[0].move);
    // Accepting is called here without validating first, so it has to refuse an unsuitable row on
    // its own.
    EXPECT_FALSE(sidebar.acceptDrop(data.get(), on("Red"), Qt::NoModifier));
    EXPECT_TRUE(sidebar.acceptDrop(data.get(), on("Photos"), Qt::NoModifier));
    ASSERT_EQ(presetsRun.size(), 1u);
    EXPECT_EQ(presetsRun[0].first, rename.id);
    EXPECT_EQ(presetsRun[0].second, files);
    // Running the preset is a request of its own and must not count as a file drop as well.
    EXPECT_EQ(drops.size(), 1u);
}

TEST_F(SidebarTest, RowsDraggedOutCarryTheirFolderAndAFavouriteItsPlace) {
    const Path work = dir.mkdir("wörk");
    settings->setFavorites({dir.mkdir("first"), work});
    reload();
    std::unique_ptr<QMimeData> favorite(sidebar.dragData(rowTitled(model(), "wörk")));
    ASSERT_TRUE(favorite);
    EXPECT_EQ(SidebarViewController::fileURLs(favorite.get()), (std::vector<Path>{work}));
    // Positions count from zero, so the second favourite carries 1.
    EXPECT_EQ(SidebarViewController::draggedFavoriteIndex(favorite.get()), 1);
    std::unique_ptr<QMimeData> place(sidebar.dragData(rowTitled(model(), "Downloads")));
    ASSERT_TRUE(place);
    EXPECT_EQ(SidebarViewController::draggedFavoriteIndex(place.get()), std::nullopt);
    // Rows without a folder give no drag data at all, so there is nothing to drag.
    EXPECT_EQ(sidebar.dragData(rowTitled(model(), "Red")), nullptr);
    EXPECT_EQ(sidebar.dragData(model().index(0, 0)), nullptr);

    // Only a whole decimal number, with an optional sign, is an index.
    for (const auto& [text, index] : std::vector<std::pair<const char*, std::optional<int>>>{
             {"+2", 2}, {"-1", -1}, {"2x", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt}}) {
        QMimeData data;
        data.setData(QString::fromLatin1(SidebarViewController::favoriteIndexType), text);
        // Only the form of the text is judged: "-1" is read as -1 although no favourite has that
        // position. Whoever uses the index must check its range, as the drop with index 40 shows.
        EXPECT_EQ(SidebarViewController::draggedFavoriteIndex(&data), index) << text;
    }
}

TEST_F(WindowTest, FilesDroppedOnASidebarFolderAreCopiedThereOrMovedWithShift) {
    const Path a = dir.mkdir("a"), target = dir.mkdir("target");
    dir.write("a/one.txt", "1");
    dir.write("a/two.txt", "2");
    settings->setFavorites({target});
    show(a, a);
    auto* sidebar = controller->sidebar();
    const QModelIndex row = rowTitled(*sidebar->model(), "target");
    // Goes straight to accepting, with the row itself as the target, and leaves it to the window
    // to start the job.
    auto drop = [&](const Path& file, Qt::KeyboardModifiers keys) {
        QMimeData data;
        data.setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString(app::PaneDrop::uriListFor({file})));
        return sidebar->acceptDrop(&data, {sidebar->model()->groupOf(row), sidebar->model()->itemAt(row), -1}, keys);
    };
    // The wait ends at once when no job is running, so it means something only if the drop has
    // started its job by the time it returns.
    auto finished = [this] { return QTest::qWaitFor([this] { return !controller->jobs().anyRunning(); }, 5000); };
    ASSERT_TRUE(drop(a / "one.txt", Qt::NoModifier));
    ASSERT_TRUE(finished());
    EXPECT_EQ(contents(target / "one.txt"), "1");
    // A copy leaves the original in place, while after the move with Shift below it must be gone.
    EXPECT_TRUE(std::filesystem::exists(a / "one.txt"));
    ASSERT_TRUE(drop(a / "two.txt", Qt::ShiftModifier));
    ASSERT_TRUE(finished());
    EXPECT_FALSE(std::filesystem::exists(a / "two.txt"));
    EXPECT_EQ(contents(target / "two.txt"), "2");
}
