#include "PaneTestSupport.h"

#include "app/pane/FileListCells.h"
#include "core/localization/L10n.h"

#include <QApplication>
#include <QHeaderView>

#include <array>
#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <utime.h>

namespace varomel::test {
namespace {

// In every language, the Size and Date Modified columns dragged as narrow as they go still show
// "..", its "Up", sizes and dates of yesterday and of long ago whole: the Name column gives way.
TEST_F(PaneTest, SizesAndDatesAreNeverCutInAnyLanguage) {
    std::filesystem::create_directories(dir.path() / "sub" / "folder");
    const auto file = dir.path() / "sub" / "a file of some size.txt";
    std::ofstream(file) << std::string(210000, 'x');
    const auto old = dir.path() / "sub" / "old.txt";
    std::ofstream(old) << std::string(1450000, 'x');
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    const utimbuf yesterday{now - 86400 + 3600, now - 86400 + 3600};
    const utimbuf longAgo{now - 40 * 86400, now - 40 * 86400};
    ::utime(file.c_str(), &yesterday);
    ::utime(old.c_str(), &longAgo);
    for (const char* language : {"en", "he", "ar", "de", "es", "fr", "ru"}) {
        L10n::setBundle(L10n::Bundle::forLanguage(language));
        go(dir.path() / "sub");
        QTableView* table = left->tableView();
        for (int column : {1, 2}) {
            table->horizontalHeader()->resizeSection(column, 20);
            for (int row = 0; row < table->model()->rowCount(); ++row) {
                const QModelIndex index = table->model()->index(row, column);
                EXPECT_GE(table->columnWidth(column), table->sizeHintForIndex(index).width())
                    << language << ": “" << index.data().toString().toStdString() << "” is cut";
            }
        }
    }
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}

// Down to the narrowest pane, in every language, every column ends inside the pane, and sizes
// and dates keep the width of their widest text: the Name and Kind columns give way, and the
// widths the user chose come back with the room.
TEST_F(PaneTest, NarrowPanesKeepSizesAndDatesWhole) {
    std::filesystem::create_directories(dir.path() / "sub");
    std::ofstream(dir.path() / "sub" / "a plain text document of some length.txt") << std::string(1450000, 'x');
    QTableView* table = left->tableView();
    Preferences::store().setValue(Preferences::showKindColumnKey, true);
    Preferences::postDidChange();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !table->isColumnHidden(3); }));
    for (const char* language : {"en", "he", "ar", "de", "es", "fr", "ru"}) {
        L10n::setBundle(L10n::Bundle::forLanguage(language));
        go(dir.path() / "sub");
        std::array<int, 4> least{};
        for (int c = 1; c < 4; ++c) least[c] = app::ColumnWidths::least(app::ColumnID::at(c), table);
        // From a roomy pane down to one that holds a size and a date and nothing more.
        const int scrollBar = left->width() - table->viewport()->width();
        for (int width : {450, 360, 300, least[1] + least[2] + scrollBar + 8}) {
            left->resize(width, 500);
            QApplication::processEvents();
            int total = 0;
            for (int c = 0; c < 4; ++c) total += table->isColumnHidden(c) ? 0 : table->columnWidth(c);
            EXPECT_LE(total, table->viewport()->width()) << language << " at " << width << ": a column runs past the pane";
            EXPECT_GE(table->columnWidth(1), least[1]) << language << " at " << width;
            EXPECT_GE(table->columnWidth(2), least[2]) << language << " at " << width;
        }
        left->resize(800, 500);
        QApplication::processEvents();
        EXPECT_EQ(table->columnWidth(3), 120) << language;
    }
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}

TEST(ColumnWidths, NameAndKindGiveWayBeforeSizesAndDates) {
    const std::array<int, 4> least{0, 60, 110, 44};
    struct Case {
        int room;
        std::array<int, 4> chosen;
        std::array<int, 4> fitted;
    };
    for (const auto& c : {
             Case{600, {0, 72, 128, 120}, {280, 72, 128, 120}},  // room enough: as chosen
             Case{400, {0, 90, 150, 120}, {120, 60, 110, 110}},  // sizes and dates give back their spare room first
             Case{300, {0, 72, 128, 120}, {70, 60, 110, 60}},    // then the kind, down to a roomy width
             Case{300, {0, 72, 100, 120}, {70, 60, 110, 60}},    // a date never narrower than its least width
             Case{250, {0, 72, 128, 120}, {80, 60, 110, 0}},     // a kind too narrow to read gives way entirely
             Case{150, {0, 72, 128, 120}, {0, 60, 110, 0}},      // narrower than sizes and dates: the name is gone
         })
        EXPECT_EQ(app::ColumnWidths::fitted(c.room, c.chosen, least, true), c.fitted) << c.room;
    EXPECT_EQ(app::ColumnWidths::fitted(300, {0, 72, 128, 120}, least, false), (std::array<int, 4>{120, 60, 120, 0}));
}

TEST(FileCell, AKindCutShortEndsAtTheEndOfAWord) {
    const QFontMetrics metrics(QApplication::font());
    const QString kind = QStringLiteral("plain text document");
    const auto at = [&](const QString& text) { return metrics.horizontalAdvance(text); };
    EXPECT_EQ(app::FileCell::elidedAtWordEnd(kind, metrics, at(kind)), kind);
    EXPECT_EQ(app::FileCell::elidedAtWordEnd(kind, metrics, at(QStringLiteral("plain text d…"))), QStringLiteral("plain text…"));
    EXPECT_EQ(app::FileCell::elidedAtWordEnd(kind, metrics, at(QStringLiteral("plain t…"))), QStringLiteral("plain…"));
    // One long word: cut at its end, as it can't end a word sooner.
    const QString word = QStringLiteral("Textdokument");
    EXPECT_EQ(app::FileCell::elidedAtWordEnd(word, metrics, at(QStringLiteral("Textdok…"))),
              metrics.elidedText(word, Qt::ElideRight, at(QStringLiteral("Textdok…"))));
}

}  // namespace
}  // namespace varomel::test
