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
