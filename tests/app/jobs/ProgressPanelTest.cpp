/*
 * Feeds progress snapshots straight to a panel and reads back its labels and bar, with no
 * operation behind it and an empty function as its cancel callback. Where the wording matters, a
 * guard sets the texts to English first. The checks cover the status line, the range of the bar,
 * the width of digits and the way paths are shown.
 */
#include "app/jobs/ProgressPanel.h"
#include "app/kit/Dialogs.h"
#include "support/Files.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace varomel;
using namespace varomel::app;

namespace {

using Phase = OperationProgress::Phase;

// Bytes decide the bar when their total is known and not zero, otherwise items do: 1 of 4 items
// gives 250 of 1000, while 1.5 MB of 6 GB is 0.25 of 1000 and shows as 0. Preparing stays
// indeterminate even with totals at hand.
TEST(ProgressPanel, StatusAndBarFollowWhatTheSnapshotKnows) {
    varomel::test::English english;
    struct Case {
        OperationProgress progress;
        std::string status;
        int maximum;  // 0: the bar is indeterminate
        int value;
    } cases[] = {
        {{Phase::preparing, 0, 10, 0, 100, std::nullopt}, "Preparing…", 0, 0},
        {{Phase::working, 4, std::nullopt, 0, std::nullopt, std::nullopt}, "4 items", 0, 0},
        {{Phase::working, 1, 4, 0, std::nullopt, std::nullopt}, "1 of 4 items", 1000, 250},
        {{Phase::working, 1, 4, 0, 0, std::nullopt}, "1 of 4 items", 1000, 250},  // no bytes to count
        {{Phase::working, 1, 3, 1'500'000, 6'000'000'000, std::nullopt}, "1 of 3 items — 1.5 MB of 6 GB", 1000, 0},
        {{Phase::finished, 3, 3, 6'000'000'000, 6'000'000'000, std::nullopt}, "3 of 3 items — 6 GB of 6 GB", 1000, 1000},
    };
    // One panel takes all the snapshots in turn, so each must fully replace what the last one set,
    // including the switch from an indeterminate bar to a measured one.
    ProgressPanel panel("Copying", "From: /a\nTo: /b", [] {});
    for (const auto& c : cases) {
        panel.show(c.progress);
        EXPECT_EQ(panel.statusLabel()->text().toStdString(), c.status);
        EXPECT_EQ(panel.bar()->maximum(), c.maximum) << c.status;
        // QProgressBar can report a value below its minimum when none is set, so a negative one
        // counts as 0.
        EXPECT_EQ(panel.bar()->value() < 0 ? 0 : panel.bar()->value(), c.value) << c.status;
    }
}

TEST(ProgressPanel, StatusIsSetInTheTextFaceWithDigitsOfOneWidth) {
    // A fixed-pitch face gives every Arabic letter a cell of its own and breaks their joining.
    ProgressPanel panel("Copying", "", [] {});
    // QFontInfo describes the font really used, which may differ from the one asked for.
    EXPECT_FALSE(QFontInfo(panel.statusLabel()->font()).fixedPitch()) << QFontInfo(panel.statusLabel()->font()).family().toStdString();
    // Counts still keep their width as they change, so the line does not shake.
    const QFontMetrics metrics(panel.statusLabel()->font());
    for (QChar digit : QStringLiteral("0123456789"))
        EXPECT_EQ(metrics.horizontalAdvance(digit), metrics.horizontalAdvance(QLatin1Char('0'))) << digit.toLatin1();
}

TEST(ProgressPanel, DetailKeepsItsTwoLinesAndTheCurrentItemShowsHiddenCharacters) {
    varomel::test::English english;
    ProgressPanel panel("Copying “a”", "From: /home/u/src\nTo: /home/u/dst", [] {});
    EXPECT_EQ(panel.detailText().remove(QChar(0x200E)), QStringLiteral("From: /home/u/src\nTo: /home/u/dst"));
    OperationProgress progress{Phase::working, 0, 1, 0, 10, "/home/u/src/a\u2067b\u200Bc"};
    panel.show(progress);
    // The path runs as one isolated left-to-right piece, its hidden characters shown as codes.
    EXPECT_EQ(Dialogs::withoutIsolation(panel.currentText().remove(QChar(0x200E)).toStdString()),
              "/home/u/src/a‹U+2067›b‹U+200B›c");
    // A snapshot without a path must clear the line, not leave the last item standing there.
    progress.currentPath.reset();
    panel.show(progress);
    EXPECT_EQ(panel.currentText(), QString());
}

}  // namespace
