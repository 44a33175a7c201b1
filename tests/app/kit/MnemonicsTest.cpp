#include "app/kit/Mnemonics.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace varomel::app;

TEST(Mnemonics, WordStartsFirstThenAnyLetterEachOncePerMenu) {
    QList<QString> titles = {"File", "Favorites", "Edit", "Find Files…", "Go", "Go to Folder…", "", "???", "Ёлка", "ёж"};
    auto chosen = Mnemonics::choose(titles);
    QList<QString> marked;
    for (int i = 0; i < titles.size(); ++i) marked << Mnemonics::marked(titles[i], chosen[i]);
    EXPECT_EQ(marked, (QList<QString>{"&File", "F&avorites", "&Edit", "F&ind Files…", "&Go", "Go &to Folder…",
                                      "", "???", "&Ёлка", "ё&ж"}));
}

TEST(Mnemonics, ATextWhoseLettersAreTakenMovesAnotherToOneOfItsOwn) {
    // First come, "Sa" takes S and "Ab" A, leaving "s" nothing: "Sa" moves to its "a", which
    // moves "Ab" to its "b".
    QList<QString> titles = {"Sa", "Ab", "s", "Zed"};
    auto chosen = Mnemonics::choose(titles);
    QSet<QChar> letters;
    for (int i = 0; i < titles.size(); ++i) {
        ASSERT_GE(chosen[i], 0) << titles[i].toStdString();
        letters.insert(titles[i][chosen[i]].toCaseFolded());
    }
    EXPECT_EQ(letters.size(), 4);
    EXPECT_EQ(chosen, (QList<int>{1, 1, 0, 0}));
}

TEST(Mnemonics, MarkersRoundTripAndAmpersandsStayVisible) {
    EXPECT_EQ(Mnemonics::marked("Copy & Paste", 0), "&Copy && Paste");
    EXPECT_EQ(Mnemonics::plain("&Copy && Paste"), "Copy & Paste");
    EXPECT_EQ(Mnemonics::marked("R&D", -1), "R&&D");
    EXPECT_EQ(Mnemonics::plain(Mnemonics::marked("R&D", 2)), "R&D");
}

// A mark cuts the title into runs of its own around the marked letter: in Arabic only a letter
// that stands unjoined in its word may carry it, or none.
TEST(Mnemonics, ArabicLettersJoinedToTheirNeighboursAreNeverMarked) {
    const QString commands = QStringLiteral("الأوامر");  // alef, lam, alef with hamza, …
    EXPECT_EQ(Mnemonics::positionOf(commands, QChar(0x0623)), -1);  // أ joins the lam before it
    EXPECT_EQ(Mnemonics::positionOf(commands, QChar(0x0627)), 0);   // the first alef stands alone
    const QList<QString> titles = {commands, QStringLiteral("المفضلة"), QStringLiteral("ملف")};
    const auto chosen = Mnemonics::choose(titles, {2, -1, -1});
    // The kept hamza is refused; both titles of alef and lam still find a letter, "ملف", all
    // joined, none.
    EXPECT_GE(chosen[0], 0);
    EXPECT_GE(chosen[1], 0);
    EXPECT_EQ(chosen[2], -1);
    for (int i = 0; i < titles.size(); ++i) {
        if (chosen[i] < 0) continue;
        const QString& t = titles[i];
        const int at = chosen[i];
        // Unjoined: the letter before does not join forward, and the letter does not join on.
        const bool joinsOn = t[at].joiningType() == QChar::Joining_Dual && at + 1 < t.size();
        const bool joinedTo = at > 0 && t[at - 1].joiningType() == QChar::Joining_Dual &&
                              (t[at].joiningType() == QChar::Joining_Dual || t[at].joiningType() == QChar::Joining_Right);
        EXPECT_FALSE(joinsOn || joinedTo) << t.toStdString() << " at " << at;
    }
}
