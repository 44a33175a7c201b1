/*
 * Changes folders on disk behind a pane's back and checks that rows, selection, sizes, dates and
 * status line follow. It also covers the settings a pane reacts to and the free space text. The
 * fixture turns watching on and puts a counter around the left pane's folder reads, so a test can
 * tell a reload from an update of single rows. Changes arrive through the event loop, so the tests
 * poll with a time limit, and where nothing more may happen they wait a while before they look.
 */
#include "PaneTestSupport.h"

#include "app/pane/FileListCells.h"
#include "app/pane/PaneHeaderView.h"
#include "app/pane/PaneStatusView.h"
#include "core/listing/DirectoryReader.h"
#include "core/settings/Preferences.h"

#include <QHeaderView>
#include <QLabel>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

using namespace varomel;
using namespace varomel::test;

namespace {

// Counts the folder reads of the left pane.
class PaneWatchTest : public PaneTest {
protected:
    // Runs after the base constructor, which made the panes and stored false for watching. The
    // value is only stored, with no change posted, so it has to be in place before a test first
    // calls go(). The counter is captured as a shared pointer, so a read that is still running
    // keeps it alive.
    PaneWatchTest() {
        settings->store().setValue(Preferences::watchDirectoriesKey, true);
        leftSystem.readFolder.set([count = readsShared](const Path& folder, bool includeHidden) {
            ++*count;
            return DirectoryReader::read(folder, includeHidden);
        });
    }
    // Stores first and posts second, so whoever reads the setting on the notice finds the new
    // value.
    void setPreference(const char* key, bool on) {
        settings->store().setValue(key, on);
        settings->postDidChange(key);
    }
    std::shared_ptr<std::atomic<int>> readsShared = std::make_shared<std::atomic<int>>(0);
    // Bound to what readsShared points at, so it must stay declared after it.
    std::atomic<int>& reads = *readsShared;
};

TEST_F(PaneWatchTest, ChangesMadeOutsideShowWithoutLosingTheSelection) {
    Path folder = dir.mkdir("w");
    dir.write("w/kept");
    dir.write("w/old-name");
    dir.write("w/doomed");
    go(folder);
    ASSERT_TRUE(left->loader().isWatching());
    left->tableView()->selectRows({rowNamed("kept")});

    // Compares the whole list in order, so a row left over, doubled or sorted wrongly fails as
    // much as a missing one.
    auto seen = [&](const std::vector<std::string>& names) {
        return QTest::qWaitFor([&] { return rowNames() == names; }, 1250);
    };
    dir.write("w/touched");
    EXPECT_TRUE(seen({"..", "doomed", "kept", "old-name", "touched"}));
    std::filesystem::rename(folder / "old-name", folder / "new-name");
    EXPECT_TRUE(seen({"..", "doomed", "kept", "new-name", "touched"}));
    std::filesystem::remove(folder / "doomed");
    EXPECT_TRUE(seen({"..", "kept", "new-name", "touched"}));
    // Removing doomed moved kept from row 2 to row 1, so a selection held by row number would now
    // be on new-name.
    EXPECT_EQ(selected(), std::vector<std::string>{"kept"});
    EXPECT_FALSE(left->header()->spinner()->isSpinning());
    EXPECT_TRUE(alerts.empty());
}

TEST_F(PaneWatchTest, AFileSavedOrTouchedOutsideShowsItsNewSizeAndDate) {
    Path folder = dir.mkdir("saved");
    Path file = dir.write("saved/notes.txt", "abc");
    dir.write("saved/other.txt");
    // Puts the date 400 days back, so that saving the file now is sure to change the shown date.
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    go(folder);
    // A file that changed but stayed costs its own row, never a read of the folder.
    const int readsAtOpen = reads;
    left->tableView()->selectRows({rowNamed("notes.txt")});
    // Looks the row up by name on each call, because the file may change its place.
    auto cell = [&](SortColumn column, int role) {
        const int row = rowNamed("notes.txt");
        return left->model()->data(left->model()->index(row, app::ColumnID::indexOf(column)), role).toString();
    };
    // Reads the date from disk anew and formats it with the full date text, so the tooltip is
    // compared with the file and not with a fixed string.
    auto dateOnDisk = [&] {
        const auto onDisk = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(file));
        return app::DateText::full(std::chrono::time_point_cast<std::chrono::system_clock::duration>(onDisk));
    };
    const QString oldSize = cell(SortColumn::size, Qt::DisplayRole);
    ASSERT_EQ(cell(SortColumn::date, Qt::ToolTipRole), dateOnDisk());

    // Saved by another program: written in place, then closed.
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    const std::string text(12345, 'x');
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell(SortColumn::size, Qt::DisplayRole) != oldSize; }, 2000));
    // 12345 bytes are checked as "12" and "345 bytes" apart, which leaves open what separates the
    // thousands.
    EXPECT_TRUE(cell(SortColumn::size, Qt::ToolTipRole).contains(QStringLiteral("12")));
    EXPECT_TRUE(cell(SortColumn::size, Qt::ToolTipRole).contains(QStringLiteral("345 bytes")));
    EXPECT_EQ(cell(SortColumn::date, Qt::ToolTipRole), dateOnDisk());

    // Touched to another date, as touch does (both times set): only its attributes change.
    const struct timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    // A thousand million seconds after 1970 is a day in 2001, so the new date differs from both
    // the first one and that of the save.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const QString touched = dateOnDisk();
    EXPECT_TRUE(QTest::qWaitFor([&] { return cell(SortColumn::date, Qt::ToolTipRole) == touched; }, 2000));
    EXPECT_EQ(selected(), std::vector<std::string>{"notes.txt"});

    // Sorted by size (largest first), a file that grows past another takes its place above it.
    left->setSort(SortColumn::size);
    ASSERT_EQ(rowNames(), (std::vector<std::string>{"..", "notes.txt", "other.txt"}));
    // 20000 bytes against 12345: other.txt has to move above notes.txt, and the selection has to
    // stay with notes.txt as its row changes.
    dir.write("saved/other.txt", std::string(20000, 'y'));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowNames() == std::vector<std::string>{"..", "other.txt", "notes.txt"}; }, 2000));
    EXPECT_EQ(selected(), std::vector<std::string>{"notes.txt"});
    // Two changes in place, a new sort order and a changed position must all have come without a
    // single read of the folder.
    EXPECT_EQ(reads, readsAtOpen);
}

TEST_F(PaneWatchTest, ABurstOfTenThousandFilesGivesAtMostTwoReloads) {
    Path folder = dir.mkdir("burst");
    go(folder);
    // Taken after go(), so the read that opened the folder is not counted.
    const int before = reads;
    // The test's thread runs no event loop while it writes, so what is due on it waits until the
    // qWaitFor below.
    for (int i = 0; i < 10000; ++i) {
        const std::string name = (folder / ("f" + std::to_string(i))).native();
        FILE* f = std::fopen(name.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // 10000 files and the ".." row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->rowCount() == 10001; }, 10000));
    QTest::qWait(600);  // nothing more follows
    EXPECT_GE(reads - before, 1);
    EXPECT_LE(reads - before, 2);
}

TEST_F(PaneWatchTest, ADeletedFolderMovesThePaneToItsNearestAncestor) {
    Path inner = dir.mkdir("outer/middle/inner");
    dir.write("outer/file");
    go(inner);
    // Takes middle away together with inner, so the direct parent is gone as well and the pane has
    // to climb to outer.
    std::filesystem::remove_all(dir / "outer/middle");
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->directory() == dir / "outer"; }, 2000));
    // The folder may change before its listing is there, so the rows are waited for separately:
    // ".." and file make 2.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !left->isLoading() && left->rowCount() == 2; }, 2000));
    // Names the lost folder by its last part, and does not count ".." as an item. The move must
    // not be reported as a navigation error either.
    EXPECT_EQ(status(left), "“inner” is no longer available. · 1 item");
    EXPECT_TRUE(alerts.empty());
    // The pane watches where it went.
    dir.write("outer/new");
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowNamed("new") != -1; }, 1250));
}

TEST_F(PaneWatchTest, SettingsThatThePaneShows) {
    Path folder = dir.mkdir("s");
    dir.write("s/.hidden");
    dir.write("s/b-file");
    dir.mkdir("s/z-folder");
    go(folder);
    // z-folder stands before b-file only because folders come first, which makes the later change
    // of that setting visible.
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"..", "z-folder", "b-file"}));

    // Watching stops and starts at once.
    setPreference(Preferences::watchDirectoriesKey, false);
    EXPECT_FALSE(left->loader().isWatching());
    setPreference(Preferences::watchDirectoriesKey, true);
    EXPECT_TRUE(left->loader().isWatching());

    // Folders first re-sorts in memory; hidden files read the folder again.
    int before = reads;
    setPreference(Preferences::directoriesFirstKey, false);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"..", "b-file", "z-folder"}));
    // Gives a read that should not happen time to reach the counter; the new order was already
    // checked without waiting.
    QTest::qWait(100);
    EXPECT_EQ(reads, before);
    waitLoads([&] { setPreference(Preferences::showHiddenFilesKey, true); });
    EXPECT_EQ(reads, before + 1);
    EXPECT_NE(rowNamed(".hidden"), -1);

    auto* kind = left->tableView()->horizontalHeader();
    setPreference(Preferences::showKindColumnKey, true);
    // The kind column is section 3 here, so this number has to follow the order of the columns.
    EXPECT_FALSE(kind->isSectionHidden(3));
    setPreference(Preferences::showKindColumnKey, false);
    EXPECT_TRUE(kind->isSectionHidden(3));

    settings->addFavorites({folder});
    EXPECT_TRUE(left->header()->showsFavorite());
}

TEST(PaneSpaceText, FollowsWhatTheVolumeTells) {
    using P = app::PaneSizes;
    // Without a free space figure there is no text at all, even when the total is known.
    EXPECT_EQ(P::spaceText(std::nullopt, 1000), P::SpaceText{});
    EXPECT_EQ(P::spaceText(5000, std::nullopt), (P::SpaceText{"5 KB available", ""}));
    // A total of 0 counts as unknown, so neither a total nor a used part is shown.
    EXPECT_EQ(P::spaceText(5000, 0), (P::SpaceText{"5 KB available", ""}));
    EXPECT_EQ(P::spaceText(2'000'000, 10'000'000), (P::SpaceText{"2 MB available of 10 MB", "8 MB used"}));
    // More free than the volume holds would make the used part 5000 - 7000 = -2000; it stops at 0.
    EXPECT_EQ(P::spaceText(7000, 5000), (P::SpaceText{"7 KB available of 5 KB", "0 bytes used"}));
}

TEST_F(PaneWatchTest, ALateFreeSpaceAnswerForAnotherFolderIsDropped) {
    Path slow = dir.mkdir("slow");
    Path fast = dir.mkdir("fast");
    leftSystem.readCapacity.set([slow](const Path& folder) {
        if (folder == slow) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            return app::PaneSizes::Capacity{1000, 2000};
        }
        return app::PaneSizes::Capacity{3000, std::nullopt};
    });
    // go() waits for the listing and not for the free space, so the pane can move on to fast while
    // the answer for slow is pending.
    go(slow);
    go(fast);
    QLabel* space = left->statusView()->spaceLabel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !space->text().isEmpty(); }, 2000));
    // Longer than the 400 ms the first answer is held back, so it has had time to arrive. Were it
    // taken, the label would say "1 KB available of 2 KB".
    QTest::qWait(600);
    EXPECT_EQ(space->text().toStdString(), "3 KB available");
    EXPECT_TRUE(space->toolTip().isEmpty());
}

}  // namespace
