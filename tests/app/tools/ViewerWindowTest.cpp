/*
 * Opens viewer windows on files written to a temporary folder and checks what they read, show and
 * do with keys. A test passes a path to ViewerWindowController::open and then looks at the
 * returned window through its mode, info line, text view and find bar. The list of open viewers
 * belongs to the controller class rather than to one test, and it decides whether a path gets a
 * new window, so the fixture deletes whatever a test leaves in it.
 */
#include "app/tools/FindBar.h"
#include "app/tools/ViewerWindowController.h"
#include "core/localization/DisplayText.h"
#include "core/settings/Preferences.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

using namespace varomel;
using namespace varomel::app;

namespace {

struct ViewerTest : ::testing::Test {
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    test::English english;
    test::TempDir dir;

    ~ViewerTest() override {
        // Loops over a copy, because a viewer may leave the list while the loop is still going
        // through it. This body runs before the members are destroyed, so the settings and the
        // folder outlive the windows.
        for (auto* viewer : std::vector(ViewerWindowController::openViewers())) delete viewer;
    }

    // Lines of text, so that the view lays out many short lines rather than one long one.
    Path fileOf(const std::string& name, std::size_t size) const {
        // The newlines replace letters instead of being added, so the file has exactly `size`
        // bytes. Each full line is 79 letters and a newline: a size of 100 gives one newline at
        // index 79 and a last line of 20 letters. A size of 0 skips the loop and gives an empty
        // file.
        std::string text(size, 'a');
        for (std::size_t i = 79; i < size; i += 80) text[i] = '\n';
        return dir.write(name, text);
    }
};

bool contains(const QString& text, const std::string& part) { return text.contains(QString::fromStdString(part)); }

}  // namespace

// Tries both sides of two borders. 1,048,576 bytes is exactly 1 MiB and gets no note in hex mode,
// while one byte more does. 8,388,608 bytes is the 8 MiB limit and is read whole, while one byte
// more is cut.
TEST_F(ViewerTest, ReadsAtMostTheShownLimitAndNotesTheLimitsOfEachMode) {
    struct Case {
        std::size_t size;
        bool truncated;
        bool hexNote;
    };
    // Built with the same calls for wording and size as the texts it is compared with, so a
    // changed limit needs no change here.
    const std::string firstPart = L("showing the first %@", DisplayText::byteCount(ViewerWindowController::shownLimit));
    for (const Case& c : {Case{0, false, false}, Case{1'048'576, false, false}, Case{1'048'577, false, true},
                          Case{8'388'608, false, true}, Case{8'388'609, true, true}}) {
        SCOPED_TRACE(c.size);
        const Path file = fileOf("text-" + std::to_string(c.size) + ".txt", c.size);
        auto* viewer = ViewerWindowController::open(file, settings);
        EXPECT_EQ(viewer->isTruncated(), c.truncated);
        EXPECT_EQ(viewer->byteCount(), std::min<std::size_t>(c.size, ViewerWindowController::shownLimit));
        EXPECT_EQ(viewer->mode(), ViewerWindowController::Mode::text);
        // The full size of the file, whatever was read.
        EXPECT_TRUE(contains(viewer->infoText(), DisplayText::byteCount(static_cast<std::int64_t>(c.size))));
        EXPECT_EQ(contains(viewer->infoText(), firstPart), c.truncated);
        // QTextDocument counts one character more than its text, for the end of the last block, so
        // an empty file counts 1. The files are plain ASCII, where a byte is a character and a
        // newline counts as one, so the rest must equal the bytes read.
        EXPECT_EQ(viewer->textView()->document()->characterCount() - 1,
                  static_cast<int>(std::min<std::size_t>(c.size, ViewerWindowController::shownLimit)));
        viewer->setMode(ViewerWindowController::Mode::hex);
        EXPECT_EQ(contains(viewer->infoText(), L("hex view limited to 1 MB")), c.hexNote);
        // The note on the cut belongs to the file and stays in hex mode, beside the hex view's own
        // note.
        EXPECT_EQ(contains(viewer->infoText(), firstPart), c.truncated);
        viewer->close();
    }
}

TEST_F(ViewerTest, BinaryOpensInHexAndAsTextShowsReplacementCharacters) {
    // The length is given because the first byte is zero, and a string made without it would be
    // empty. The 12 bytes are the four binary ones, the seven of " binary" and the literal's
    // closing zero.
    const Path file = dir.write("data.bin", std::string("\x00\x01\xff\xfe binary", 12));
    auto* viewer = ViewerWindowController::open(file, settings);
    EXPECT_EQ(viewer->mode(), ViewerWindowController::Mode::hex);
    // A row starts with its offset in eight hex digits, then two spaces and the bytes in lower
    // case.
    EXPECT_TRUE(viewer->textView()->toPlainText().startsWith(QStringLiteral("00000000  00 01 ff fe")));
    EXPECT_TRUE(viewer->textView()->isReadOnly());

    viewer->setMode(ViewerWindowController::Mode::text);
    // The bytes FF and FE occur nowhere in valid UTF-8, so the decoder has to replace them.
    EXPECT_TRUE(viewer->textView()->toPlainText().contains(QChar(0xFFFD)));
    EXPECT_TRUE(contains(viewer->infoText(), L("not valid UTF-8: shown with replacement characters (read-only)")));
}

// From the keyboard alone: Ctrl+H switches between the text and the bytes, and Tab reaches the
// switch, where an arrow chooses the other side.
TEST_F(ViewerTest, TheKeyboardSwitchesBetweenTextAndHex) {
    auto* viewer = ViewerWindowController::open(dir.write("notes.txt", "hello"), settings);
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // keys below must wait for this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
    ASSERT_EQ(viewer->mode(), ViewerWindowController::Mode::text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(viewer->mode(), ViewerWindowController::Mode::hex);
    EXPECT_TRUE(viewer->textView()->toPlainText().startsWith(QStringLiteral("00000000  68 65 6c 6c 6f")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(viewer->mode(), ViewerWindowController::Mode::text);
    EXPECT_EQ(viewer->textView()->toPlainText(), QStringLiteral("hello"));

    // Back in text mode, one Tab leaves the text view for the side of the switch that is in force,
    // which is "Text".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto* segment = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    // The cast gives null both when nothing has the focus and when the focus is on something other
    // than a button.
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->text(), QStringLiteral("Text"));
    QTest::keyClick(segment, Qt::Key_Right);
    EXPECT_EQ(viewer->mode(), ViewerWindowController::Mode::hex);
}

TEST_F(ViewerTest, LongUtf16FileCutInsideACharacterStillReadsAsText) {
    // Lines of "𝄞" (a surrogate pair) in UTF-16 LE after its mark and two empty lines: the 8 MiB
    // cut falls between the two halves of a pair.
    std::string body("\xFF\xFE\n\x00\n\x00", 6);
    // Six bytes in little-endian order: the halves D834 and DD1E of U+1D11E, then a newline. The
    // length is needed because of the zero byte at the end.
    const std::string unit("\x34\xD8\x1E\xDD\n\x00", 6);
    while (body.size() < 9 * 1024 * 1024) body += unit;
    // The six bytes of the start leave 8,388,602 for the units, which is 1,398,100 whole ones and
    // 2 bytes over. Those 2 bytes are a first half without its second. Another limit or another
    // start could move the cut to a harmless place, and this line would tell.
    ASSERT_EQ((ViewerWindowController::shownLimit - 6) % 6, 2);
    const Path file = dir.write("wide.txt", body);
    auto* viewer = ViewerWindowController::open(file, settings);
    EXPECT_TRUE(viewer->isTruncated());
    EXPECT_EQ(viewer->mode(), ViewerWindowController::Mode::text);
    const QString text = viewer->textView()->toPlainText();
    // The lone half at the cut must be left out, not decoded to a replacement character, so the
    // text ends with the last whole line.
    EXPECT_FALSE(text.contains(QChar(0xFFFD)));
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("\n\n𝄞\n𝄞\n")));
    EXPECT_TRUE(text.endsWith(QString::fromUtf8("𝄞\n")));
    EXPECT_TRUE(contains(viewer->infoText(), "UTF-16 LE (BOM)"));
}

TEST_F(ViewerTest, PipeIsRefusedAtOnceWithItsReason) {
    const Path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for reading would wait for a writer: the test hangs if the viewer does.
    auto* viewer = ViewerWindowController::open(fifo, settings);
    // The reason takes the place of the contents, and the info line is the path alone, with no
    // size or encoding.
    EXPECT_EQ(viewer->textView()->toPlainText().toStdString(),
              L("This item is not a regular file (it is a folder, device, socket or pipe)."));
    EXPECT_EQ(viewer->infoText().toStdString(), DisplayText::displayPath(fifo.native()));

    auto* missing = ViewerWindowController::open(dir / "gone.txt", settings);
    EXPECT_FALSE(missing->textView()->toPlainText().isEmpty());
    EXPECT_EQ(missing->infoText().toStdString(), DisplayText::displayPath((dir / "gone.txt").native()));
}

TEST_F(ViewerTest, OneViewerPerPathUntilEscapeClosesItThenTheFileIsReadAgain) {
    const Path file = dir.write("notes.txt", "first");
    auto* viewer = ViewerWindowController::open(file, settings);
    dir.write("notes.txt", "second version");
    // Opening a path that already has a viewer returns that window and doesn't read the file
    // again, so the old text stays.
    EXPECT_EQ(ViewerWindowController::open(file, settings), viewer);
    EXPECT_EQ(viewer->textView()->toPlainText(), QStringLiteral("first"));
    // Another spelling of the same file is another viewer.
    auto* other = ViewerWindowController::open(dir.path() / "." / "notes.txt", settings);
    EXPECT_NE(other, viewer);
    EXPECT_EQ(ViewerWindowController::openViewers().size(), 2u);

    // Escape closes the find bar first, then the window.
    viewer->activateWindow();
    viewer->findBar()->open();
    QTest::keyClick(viewer->findBar()->field(), Qt::Key_Escape);
    EXPECT_TRUE(viewer->findBar()->isHidden());
    EXPECT_EQ(ViewerWindowController::openViewers().size(), 2u);
    QTest::keyClick(viewer->textView(), Qt::Key_Escape);
    EXPECT_EQ(ViewerWindowController::openViewers().size(), 1u);
    // No event loop runs here, so a deletion put off with deleteLater would stay pending. This
    // carries it out before the path is opened again.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    auto* again = ViewerWindowController::open(file, settings);
    EXPECT_EQ(again->textView()->toPlainText(), QStringLiteral("second version"));
}

// In this text "Two" starts at 4 and "two" at 14. Typing alone selects the first match, Return
// goes to the next and from the last back to the first, and Shift+Return goes the other way, here
// from 4 round to 14.
TEST_F(ViewerTest, FindBarSelectsMatchesIgnoringCaseAndWraps) {
    const Path file = dir.write("find.txt", "one Two\nthree two\n");
    auto* viewer = ViewerWindowController::open(file, settings);
    viewer->findBar()->open();
    QTest::keyClicks(viewer->findBar()->field(), "TWO");
    EXPECT_EQ(viewer->textView()->textCursor().selectionStart(), 4);
    QTest::keyClick(viewer->findBar()->field(), Qt::Key_Return);
    EXPECT_EQ(viewer->textView()->textCursor().selectionStart(), 14);
    QTest::keyClick(viewer->findBar()->field(), Qt::Key_Return);
    EXPECT_EQ(viewer->textView()->textCursor().selectionStart(), 4);
    QTest::keyClick(viewer->findBar()->field(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(viewer->textView()->textCursor().selectionStart(), 14);
    // The field now holds "TWOx", which the text doesn't contain.
    QTest::keyClicks(viewer->findBar()->field(), "x");
    EXPECT_TRUE(viewer->findBar()->isShowingNotFound());
    // "Not found" stands alone: no match of the shorter text stays highlighted beside it.
    EXPECT_FALSE(viewer->textView()->textCursor().hasSelection());
    // Taking the letter back finds the match it was on again.
    QTest::keyClick(viewer->findBar()->field(), Qt::Key_Backspace);
    EXPECT_FALSE(viewer->findBar()->isShowingNotFound());
    // It must be 14 and not 4: the failed search may not send the user back to the first match.
    EXPECT_EQ(viewer->textView()->textCursor().selectionStart(), 14);
}
