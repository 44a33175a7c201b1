#include "PaneTestSupport.h"

#include "app/pane/FileListCells.h"
#include "app/pane/ListHeader.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"
#include "support/RightToLeftLayout.h"

#include <QApplication>
#include <QHeaderView>
#include <QRegularExpression>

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

// The title of the sizes stands at its column's trailing edge, over the numbers, and the title of
// the dates at its leading edge: in either direction the two keep clear of each other in the
// header as drawn, never reading as one ("SizeDate Modified").
TEST_F(PaneTest, TheSizeAndDateTitlesStandApart) {
    std::filesystem::create_directories(dir.path() / "sub");
    std::ofstream(dir.path() / "sub" / "a.txt") << "x";
    QTableView* table = left->tableView();
    QHeaderView* header = table->horizontalHeader();
    for (const char* language : {"en", "he", "ar"}) {
        const bool rtl = std::string(language) != "en";
        L10n::setBundle(L10n::Bundle::forLanguage(language));
        QApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        go(dir.path() / "sub");
        left->resize(540, 500);
        QApplication::processEvents();
        const QImage image = header->grab().toImage();
        // A column of pixels with ink of a title: dark, and not the line between two sections,
        // which runs the header's height.
        auto inked = [&](int x) {
            int dark = 0;
            for (int y = 0; y < image.height(); ++y) dark += qGray(image.pixel(x, y)) < 100;
            return dark > 0 && dark < image.height() * 2 / 3;
        };
        const int size = header->sectionViewportPosition(1);
        const int date = header->sectionViewportPosition(2);
        const int edge = rtl ? size : date;  // where the two sections meet
        int before = edge - 1;
        while (before > edge - 150 && !inked(before)) --before;
        int after = edge;
        while (after < edge + 150 && !inked(after)) ++after;
        EXPECT_GE(after - before - 1, header->fontMetrics().horizontalAdvance(QLatin1Char('M'))) << language;
    }
    QApplication::setLayoutDirection(Qt::LeftToRight);
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}

// What a cell of the pane shows, as its delegate draws it.
QString shown(QTableView* table, int row, int column) {
    const QModelIndex index = table->model()->index(row, column);
    auto* cell = static_cast<app::FileCell*>(table->itemDelegateForColumn(column) ? table->itemDelegateForColumn(column)
                                                                                   : table->itemDelegate());
    return cell->shownText(index, table->visualRect(index), table->fontMetrics());
}

// From a roomy pane down to the narrowest, at the usual and a large font, in every language: every
// column ends inside the pane; sizes and dates show whole (a narrow Date column its dates without
// their times); the Name column keeps room for a dozen letters, and a long name gives way at the
// end of a word with its extension in sight (in its middle where a word's end would leave most of
// the cell empty). The widths the user chose come back with the room.
TEST_F(PaneTest, NarrowPanesKeepSizesDatesAndNamesReadable) {
    const Path sub = dir.path() / "sub";
    std::filesystem::create_directories(sub / "Client Proposals");
    std::ofstream(sub / "Notes of the team day at the lake.txt") << std::string(1450000, 'x');
    std::ofstream(sub / "Budget.xlsx") << std::string(210000, 'x');
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    const utimbuf yesterday{now - 86400 + 3600, now - 86400 + 3600};
    const utimbuf longAgo{now - 40 * 86400, now - 40 * 86400};
    ::utime((sub / "Notes of the team day at the lake.txt").c_str(), &yesterday);
    ::utime((sub / "Budget.xlsx").c_str(), &longAgo);
    QTableView* table = left->tableView();
    settings->setShowKindColumn(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !table->isColumnHidden(3); }));
    const QFont usual = QApplication::font();
    const QString ellipsis(QChar(0x2026));
    for (qreal points : {usual.pointSizeF(), 11.0}) {
        QFont font = usual;
        font.setPointSizeF(points);
        QApplication::setFont(font);
        for (const char* language : {"en", "he", "ar", "de", "es", "fr", "ru"}) {
            L10n::setBundle(L10n::Bundle::forLanguage(language));
            go(sub);
            // The panes of windows 1280, 800 and 640 points wide beside the sidebar, and the narrowest.
            for (int width : {540, 300, 230, 0}) {
                left->resize(width, 500);
                QApplication::processEvents();
                const auto needs = app::ColumnWidths::needs(table);
                const std::string at = std::string(language) + " at " + std::to_string(left->width()) + " points, " +
                                       std::to_string(int(points)) + " pt";
                int total = 0;
                for (int c = 0; c < 4; ++c) total += table->isColumnHidden(c) ? 0 : table->columnWidth(c);
                EXPECT_LE(total, table->viewport()->width()) << at << ": a column runs past the pane";
                EXPECT_GE(table->columnWidth(0), needs.name) << at;
                // A title wider than its column ends in "…" inside it.
                auto* header = qobject_cast<app::ListHeader*>(table->horizontalHeader());
                ASSERT_TRUE(header);
                for (int c = 0; c < 4; ++c) {
                    if (table->isColumnHidden(c) || table->columnWidth(c) == 0) continue;
                    const QString title = table->model()->headerData(c, Qt::Horizontal).toString();
                    const QString shownTitle = header->shownTitle(c);
                    EXPECT_TRUE(shownTitle == title || (shownTitle.chopped(1).endsWith(ellipsis) &&
                                                        header->fontMetrics().horizontalAdvance(shownTitle) < table->columnWidth(c)))
                        << at << ": “" << shownTitle.toStdString() << "” in " << table->columnWidth(c) << " points";
                    // Under a right-to-left interface too, a title in Latin letters ends in its "…".
                    if (shownTitle != title && !title.isRightToLeft()) {
                        EXPECT_TRUE(readsAsTypedRightToLeft(shownTitle, shownTitle.chopped(1))) << at << ": " << shownTitle.toStdString();
                    }
                }
                for (int row = 0; row < table->model()->rowCount(); ++row) {
                    for (int column : {1, 2}) {
                        const QModelIndex index = table->model()->index(row, column);
                        const QString text = shown(table, row, column);
                        EXPECT_TRUE(text == index.data().toString() || text == index.data(app::FileCell::compactTextRole).toString())
                            << at << ": “" << text.toStdString() << "” for “" << index.data().toString().toStdString() << "”";
                    }
                    const QString name = table->model()->index(row, 0).data().toString();
                    const QString text = shown(table, row, 0);
                    if (text == name) continue;
                    const qsizetype cut = text.indexOf(ellipsis);
                    ASSERT_GT(cut, 0) << at << ": “" << text.toStdString() << "”";
                    const QString kept = text.left(cut), after = text.mid(cut + 1);
                    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
                    const QString extension = dot > 0 ? name.mid(dot) : QString();
                    ASSERT_TRUE(name.startsWith(kept)) << at << ": “" << text.toStdString() << "”";
                    if (after == extension) {
                        EXPECT_TRUE(QStringLiteral(" _.").contains(name[kept.size()]))
                            << at << ": “" << text.toStdString() << "” does not end at a word";
                    } else {
                        // Where no word's end fills half the cell, the middle gives way instead:
                        // the name's start and end show, its extension whole.
                        EXPECT_TRUE(after.endsWith(extension) && name.endsWith(after)) << at << ": “" << text.toStdString() << "”";
                    }
                }
            }
            left->resize(800, 500);
            QApplication::processEvents();
            EXPECT_EQ(table->columnWidth(3), 120) << language;
        }
    }
    QApplication::setFont(usual);
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}

// However narrow the Name column, the escape of a byte or an invisible character shows whole or
// not at all: "‹\xF…" would read as other text.
TEST_F(PaneTest, ANarrowNameColumnNeverCutsAnEscapeInHalf) {
    const Path sub = dir.path() / "sub";
    std::filesystem::create_directories(sub);
    // Names alike but for their escapes, cut where they differ, as well as names on their own.
    for (const std::string name : {"report \xFF\xFE\xFD draft.txt", "a\u202Eb\u200Bc\u200Bd e.txt", "own\u2039escape.txt",
                                   "\xE9\xE9\xE9\xE9.txt", "a\xFF.txt", "a\xFE.txt", "e\u202Etxt.exe", "e\u202Egpj.exe",
                                   "e\u202Etxt 2.exe"})
        std::ofstream(sub / name) << "x";
    go(sub);
    QTableView* table = left->tableView();
    const QRegularExpression whole(QStringLiteral("\u2039(U\\+[0-9A-F]{4,6}|\\\\x[0-9A-F]{2})\u203A"));
    for (int width = 320; width >= 16; width -= 2) {
        table->horizontalHeader()->resizeSection(0, width);
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QString text = shown(table, row, 0);
            QString rest = text;
            rest.remove(whole);
            EXPECT_FALSE(rest.contains(QChar(0x2039)) || rest.contains(QChar(0x203A)) || rest.contains(QLatin1String("U+")) ||
                         rest.contains(QLatin1String("\\x")))
                << "“" << text.toStdString() << "” at " << width;
        }
    }
}

// In narrow panes, names that differ only at their end ("north", "south", a series of numbered
// photos) are all cut and still all read differently.
TEST_F(PaneTest, NamesThatDifferAtTheirEndStayApartWhenCut) {
    const Path sub = dir.path() / "sub";
    std::filesystem::create_directories(sub);
    for (const char* name : {"Quarterly report for the regional office north.ods",
                             "Quarterly report for the regional office south.ods",
                             "Quarterly report for the regional office board.ods",
                             "2026-11-30 Workshop at the lake with the team 01.heic",
                             "2026-11-30 Workshop at the lake with the team 02.heic",
                             "2026-11-30 Workshop at the lake with the team 10.heic"})
        std::ofstream(sub / name) << "x";
    go(sub);
    QTableView* table = left->tableView();
    for (int width : {400, 300, 230}) {
        left->resize(width, 500);
        QApplication::processEvents();
        QStringList shownNames;
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            if (table->model()->index(row, 0).data().toString() == QStringLiteral("..")) continue;
            shownNames << shown(table, row, 0);
            EXPECT_TRUE(shownNames.back().contains(QChar(0x2026))) << shownNames.back().toStdString() << " is not cut";
        }
        shownNames.removeDuplicates();
        EXPECT_EQ(shownNames.size(), 6) << width << ": " << shownNames.join(QStringLiteral(" | ")).toStdString();
    }
}

// Names that differ in their middle and share their end too keep the part where they differ.
TEST_F(PaneTest, NamesThatDifferInTheirMiddleStayApartWhenCut) {
    const Path sub = dir.path() / "sub";
    std::filesystem::create_directories(sub);
    for (const char* name : {"Quarterly report 2026 part 1 north.ods", "Quarterly report 2026 part 2 north.ods",
                             "Quarterly report 2026 part 3 north.ods"})
        std::ofstream(sub / name) << "x";
    go(sub);
    QTableView* table = left->tableView();
    for (int width : {400, 360, 300, 230}) {
        left->resize(width, 500);
        QApplication::processEvents();
        QStringList shownNames;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            if (table->model()->index(row, 0).data().toString() != QStringLiteral("..")) shownNames << shown(table, row, 0);
        shownNames.removeDuplicates();
        EXPECT_EQ(shownNames.size(), 3) << width << ": " << shownNames.join(QStringLiteral(" | ")).toStdString();
    }
}

TEST(ColumnWidths, KindThenTimesGiveWayBeforeTheName) {
    app::ColumnWidths::Needs needs;
    needs.least = {0, 60, 110, 44};
    needs.compactDate = 70;
    needs.kind = 50;
    needs.name = 100;
    struct Case {
        int room;
        std::array<int, 4> chosen;
        std::array<int, 4> fitted;
    };
    for (const auto& c : {
             Case{600, {0, 72, 128, 120}, {280, 72, 128, 120}},  // room enough: as chosen
             Case{400, {0, 90, 150, 120}, {100, 60, 120, 120}},  // sizes and dates give back their spare room first
             Case{320, {0, 72, 128, 120}, {100, 60, 110, 50}},   // then the kind, down to its least width
             Case{320, {0, 72, 100, 120}, {100, 60, 110, 50}},   // a date never narrower than its least width
             Case{300, {0, 72, 128, 120}, {130, 60, 110, 0}},    // a kind too narrow to read gives way entirely
             Case{250, {0, 72, 128, 120}, {100, 60, 90, 0}},     // then the times of the dates
             Case{200, {0, 72, 128, 120}, {70, 60, 70, 0}},      // and last the name
             Case{100, {0, 72, 128, 120}, {0, 60, 70, 0}},
         })
        EXPECT_EQ(app::ColumnWidths::fitted(c.room, c.chosen, needs, true), c.fitted) << c.room;
    EXPECT_EQ(app::ColumnWidths::fitted(300, {0, 72, 128, 120}, needs, false), (std::array<int, 4>{100, 72, 128, 0}));
    EXPECT_EQ(app::ColumnWidths::narrowestTable(needs), 230);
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

TEST(FileCell, ANameCutShortEndsAtTheEndOfAWordAndKeepsItsExtension) {
    const QFontMetrics metrics(QApplication::font());
    const auto at = [&](const char* text) { return metrics.horizontalAdvance(QString::fromUtf8(text)); };
    struct Case {
        const char* name;
        int width;
        const char* shown;  // none: cut in the middle, as Qt does
        QStringList others = {};
    };
    const QStringList quarterly{QStringLiteral("Quarterly report north.pdf"), QStringLiteral("Quarterly report south.pdf")};
    for (const auto& c : {
             Case{"Quarterly report.pdf", at("Quarterly report.pdf"), "Quarterly report.pdf"},
             Case{"Quarterly report for the board.pdf", at("Quarterly report fo….pdf"), "Quarterly report….pdf"},
             Case{"notes.final.draft", at("notes.fi….draft"), "notes….draft"},
             // A first word alone would leave most of the room empty, and a single word has no end
             // to cut at: cut in the middle.
             Case{"A Verylongfirstwordofaname.txt", at("A Verylongfirst….txt"), nullptr},
             Case{"Verylongsinglewordname.txt", at("Verylongsingle….txt"), nullptr},
             // Digits after the cut would be lost, and a series would look all alike: the stem's
             // last word stays.
             Case{"2026-11-30 Workshop 01.heic", at("2026-11-30 Works…01.heic"), "2026-11-30 Works…01.heic"},
             Case{"2026-11-30 Workshop 01.heic", at("2026-11…01.heic"), "2026-11…01.heic",
                  {QStringLiteral("2026-11-30 Workshop 11.heic")}},
             Case{"IMG_20261130_1430.jpg", at("IMG_2026113…1430.jpg"), "IMG_2026113…1430.jpg"},
             // Alone, or beside names that cut differently, a name ends at a word; beside one that
             // would look the same, it keeps the word that tells them apart.
             Case{"Quarterly report north.pdf", at("Quarterly re…north.pdf"), "Quarterly report….pdf"},
             Case{"Quarterly report north.pdf", at("Quarterly re…north.pdf"), "Quarterly report….pdf",
                  {QStringLiteral("Annual report south.pdf"), QStringLiteral("Quarterly report south.txt")}},
             Case{"Quarterly report north.pdf", at("Quarterly re…north.pdf"), "Quarterly re…north.pdf", quarterly},
         }) {
        const QString name = QString::fromUtf8(c.name);
        const QString expected = c.shown ? QString::fromUtf8(c.shown)
                                         : metrics.elidedText(name, Qt::ElideMiddle, c.width);
        EXPECT_EQ(app::FileCell::elidedNameAtWordEnd(name, metrics, c.width, c.others), expected) << c.name;
    }
}

}  // namespace
}  // namespace varomel::test
