#include "app/kit/BackgroundPool.h"
#include "app/kit/DialogAutomation.h"
#include "app/tools/EditorPrompts.h"
#include "app/tools/EditorWindowController.h"
#include "core/settings/Preferences.h"
#include "core/settings/SettingsStore.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QPushButton>
#include <QThreadPool>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <deque>

using namespace varomel;
using namespace varomel::app;

namespace {

// Answers the editor's own questions from a queue (an empty queue answers Cancel) and keeps what
// was asked.
struct ScriptedPrompts : EditorPrompts {
    std::deque<std::string> answers;  // button titles
    std::deque<std::optional<Path>> savePaths;
    std::vector<std::string> asked;   // messages, in order

    // Turns the queued title into the index that done expects, so a test names a button and not
    // its position: a title found second gives done(1). A title the prompt does not offer fails
    // the test, and done then gets buttons.size(), one past the last index. done runs before ask
    // returns.
    void ask(const Prompt& prompt, QWidget*, std::function<void(int)> done) override {
        asked.push_back(prompt.message);
        // Copied, because pop_front destroys the element that front() refers to.
        std::string answer = answers.empty() ? L("Cancel") : answers.front();
        if (!answers.empty()) answers.pop_front();
        auto it = std::find(prompt.buttons.begin(), prompt.buttons.end(), answer);
        EXPECT_NE(it, prompt.buttons.end()) << answer << " is not a button of " << prompt.message;
        done(static_cast<int>(it - prompt.buttons.begin()));
    }
    // Logs a fixed marker in the same list as the messages, so a test can compare the whole order
    // of questions. With no path queued, done gets nullopt, which stands for a cancelled dialog.
    void chooseSavePath(const Path&, QWidget*, std::function<void(std::optional<Path>)> done) override {
        asked.push_back("save as");
        std::optional<Path> path = savePaths.empty() ? std::nullopt : savePaths.front();
        if (!savePaths.empty()) savePaths.pop_front();
        done(path);
    }
};

// Member order matters: settings is built from store, and services from settings. services also
// keeps pointers to automation and prompts, and its lambdas capture this, so the editors must be
// gone before these members are destroyed.
struct EditorTest : ::testing::Test {
    test::English english;
    test::TempDir dir;
    // Kept beside settings so that a test can set a raw preference without going through Settings.
    std::shared_ptr<MemorySettingsStore> store = std::make_shared<MemorySettingsStore>();
    std::shared_ptr<Settings> settings = std::make_shared<Settings>(store);
    DialogAutomation automation;
    ScriptedPrompts prompts;
    std::vector<Path> openedByDefault;
    std::vector<std::pair<Path, Path>> started;
    std::vector<Path> viewed;
    EditorServices services{settings};

    EditorTest() {
        settings->registerDefaults();
        services.dialogs = Dialogs(&automation);
        services.prompts = &prompts;
        // Reports success, so handing a file to the default application raises no alert and leaves
        // only the recorded path.
        services.openDefault = [this](const Path& file, std::string&) {
            openedByDefault.push_back(file);
            return true;
        };
        // Records the request and then fails, which lets one test check both what would have been
        // started and how the failure is shown.
        services.startProgram = [this](const Path& program, const Path& file, std::string& error) {
            started.emplace_back(program, file);
            error = "no such program";
            return false;
        };
        services.view = [this](const Path& file) { viewed.push_back(file); };
    }
    ~EditorTest() override {
        // Walks a copy, because deleting an editor changes the list that openEditors() refers to.
        // The destructor body runs before the members are destroyed, so the editors still have
        // their services while they go.
        for (auto* editor : std::vector(EditorWindowController::openEditors())) delete editor;
    }

    // Opens the file and waits until it is read: the editor, or nullptr when none opened.
    EditorWindowController* edit(const Path& file) {
        // The list's growth tells whether a window opened. A refused file, a file handed to
        // another program and a file that is already open all leave the count as it was and give
        // nullptr.
        const size_t before = EditorWindowController::openEditors().size();
        EditorWindowController::edit(file, nullptr, services);
        const auto& open = EditorWindowController::openEditors();
        if (open.size() == before) return nullptr;
        // The pointer clears itself if the window is deleted while the event loop runs below; a
        // plain pointer would dangle.
        QPointer<EditorWindowController> editor = open.back();
        // qWaitFor keeps the event loop turning, which the end of loading needs in order to
        // arrive, and returns as soon as the condition holds. 60 seconds is only the upper bound.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !editor || !editor->isLoading(); }, 60'000));
        // A window whose file was refused once read has closed.
        if (!editor || !std::count(open.begin(), open.end(), editor.data())) return nullptr;
        return editor;
    }
    std::string refusal(const std::string& name) const { return L("“%@” can’t be edited as plain text.", name); }
};

// Gives exactly size bytes in rows of 80: 79 letters and a newline. For 200 bytes the newlines
// fall at 79 and 159, and the last 40 bytes have no line ending.
std::string lines(std::size_t size) {
    std::string text(size, 'a');
    for (std::size_t i = 79; i < size; i += 80) text[i] = '\n';
    return text;
}

// Appends through a copy of the widget's cursor, so the text lands at the end wherever the caret
// is. The change goes straight into the document as an undoable edit; no key events are sent, so a
// read-only view would not stop it.
void type(EditorWindowController* editor, const QString& text) {
    QTextCursor end = editor->textView()->textCursor();
    end.movePosition(QTextCursor::End);
    end.insertText(text);
}

}  // namespace

TEST_F(EditorTest, OpensTextUpToTheLimitAndRefusesTheRestThroughTheAlert) {
    struct Case {
        std::string name;
        std::string bytes;
        bool opens;
    };
    // The first two cases sit on either side of the limit, one byte apart. The binary case passes
    // its length, 3 control bytes plus 9 characters, because the literal starts with a NUL and
    // would otherwise give an empty string. A final 0xE9 is not valid UTF-8: it announces
    // continuation bytes that never come.
    const std::vector<Case> cases = {
        {"limit.txt", lines(TextFile::editSizeLimit), true},
        {"over.txt", lines(TextFile::editSizeLimit + 1), false},
        {"binary.txt", std::string("\x00\x01\x02 not text", 12), false},
        {"latin1.txt", "caf\xE9", false},
        // Read behind its window: the foreign byte is met only at the end.
        {"late-latin1.txt", lines(1'048'576) + "caf\xE9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so an alert left from the case before would count against
        // this one.
        automation.alerts.clear();
        auto* editor = edit(dir.write(c.name, c.bytes));
        EXPECT_EQ(editor != nullptr, c.opens);
        if (c.opens) EXPECT_EQ(automation.alerts, std::vector<std::string>{});
        else EXPECT_EQ(automation.alerts, std::vector<std::string>{refusal(c.name)});
    }
    // Nothing was opened in another way.
    EXPECT_TRUE(openedByDefault.empty());
    EXPECT_TRUE(viewed.empty());
}

TEST_F(EditorTest, ThePipeAndTheFolderAreRefusedWithoutBlocking) {
    const Path fifo = dir / "pipe";
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so an
    // editor that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(edit(fifo), nullptr);
    // The folder has a text file's name, so the refusal must come from what it is and not from its
    // extension.
    EXPECT_EQ(edit(dir.mkdir("folder.txt")), nullptr);
    EXPECT_EQ(automation.alerts, (std::vector<std::string>{refusal("pipe"), refusal("folder.txt")}));
}

// The picture holds plain words and still does not count as text, which shows that a known
// extension wins over the content. README and blob have no extension, so their first bytes decide.
TEST_F(EditorTest, TypeDecidesByNameFirstAndBySampleOtherwise) {
    const Path image = dir.write("photo.png", "not really an image, never read");
    const Path json = dir.write("data.json", "{}");
    const Path bareText = dir.write("README", "plain words\n");
    // The literal is split because E is a hex digit and would be read as part of the \x7F escape.
    // The length 6 keeps the two NUL bytes at the end.
    const Path bareBinary = dir.write("blob", std::string("\x7F" "ELF\x00\x00", 6));
    EXPECT_FALSE(EditorWindowController::isProbablyText(image));
    EXPECT_TRUE(EditorWindowController::isProbablyText(json));
    EXPECT_TRUE(EditorWindowController::isProbablyText(bareText));
    EXPECT_FALSE(EditorWindowController::isProbablyText(bareBinary));

    EXPECT_EQ(edit(image), nullptr);
    EXPECT_EQ(edit(bareBinary), nullptr);
    // Files that are not text go to the default application in the order they were opened, with no
    // editor window of their own.
    EXPECT_EQ(openedByDefault, (std::vector<Path>{image, bareBinary}));
    EXPECT_NE(edit(bareText), nullptr);
}

TEST_F(EditorTest, ExternalEditorWhenChosenOtherwiseTheBuiltInOne) {
    const Path file = dir.write("notes.txt", "text");
    // Written to the store directly, so the switch is on while no program has been set.
    store->setValue(Preferences::useExternalEditorKey, true);
    // On, but no program chosen: the built-in editor.
    ASSERT_NE(edit(file), nullptr);
    // With this window still open, the next edit() would return nullptr merely because the file
    // already has an editor, and would prove nothing about the external program.
    delete EditorWindowController::openEditors().back();

    settings->setExternalEditor(Path("/opt/editor/bin/ed it"));
    // nullptr also shows that a failed start does not fall back to the built-in editor.
    EXPECT_EQ(edit(dir.path() / "." / "notes.txt"), nullptr);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, Path("/opt/editor/bin/ed it"));
    // The program gets an absolute path with the "." still in it: absolute() does not tidy the
    // path on POSIX, and paths compare part by part.
    EXPECT_EQ(started[0].second, std::filesystem::absolute(dir.path() / "." / "notes.txt"));
    EXPECT_EQ(automation.alerts, std::vector<std::string>{L("The external editor couldn’t open “%@”.", "notes.txt")});
}

TEST_F(EditorTest, SavingUntouchedTextWritesTheSameBytes) {
    // Each case holds something a careless round trip would lose. Qt's plain-text export turns a
    // no-break space into a space and U+2028 into a newline; the others carry CR or CR LF endings,
    // a byte order mark, UTF-16 in both byte orders, or nothing. The UTF-16 strings give their
    // length, 2 bytes of mark and 3 units of 2 bytes, because of the NULs inside.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"nbsp.txt", "a\u00A0b\n"},
        {"separator.txt", "line\u2028same paragraph\n"},
        {"crlf.txt", "one\r\ntwo\r\n"},
        {"cr.txt", "one\rtwo"},
        {"bom.txt", "\xEF\xBB\xBFmarked\n"},
        {"le.txt", std::string("\xFF\xFEh\x00i\x00\n\x00", 8)},
        {"be.txt", std::string("\xFE\xFF\x00h\x00i\x00\n", 8)},
        {"empty.txt", ""},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const Path file = dir.write(name, bytes);
        auto* editor = edit(file);
        ASSERT_NE(editor, nullptr);
        // Starts as the opposite of what is expected, so a callback that never runs fails the
        // test. Other tests start from true where they expect a refusal.
        bool result = false;
        editor->save([&](bool ok) { result = ok; });
        EXPECT_TRUE(result);
        EXPECT_EQ(test::contents(file), bytes);
    }
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(EditorTest, MixedLineEndingsAskFirstAndCancelWritesNothing) {
    // Two CR LF endings against one LF, so CRLF is the ending the editor offers to convert to.
    const std::string original = "a\r\nb\r\nc\n";
    const Path file = dir.write("mixed.txt", original);
    auto* editor = edit(file);
    ASSERT_NE(editor, nullptr);
    const std::string note = L("mixed line endings: saving converts them to %@", "CRLF");
    EXPECT_TRUE(editor->statusText().contains(QString::fromStdString(note)));
    type(editor, QStringLiteral("d"));
    ASSERT_TRUE(editor->hasUnsavedEdits());

    prompts.answers = {L("Cancel")};
    bool result = true;
    editor->save([&](bool ok) { result = ok; });
    EXPECT_FALSE(result);
    // Cancel must leave the file byte for byte as it was and the edit still pending, so that the
    // second save has something to write.
    EXPECT_EQ(test::contents(file), original);
    EXPECT_TRUE(editor->hasUnsavedEdits());

    prompts.answers = {L("Save")};
    editor->save([&](bool ok) { result = ok; });
    EXPECT_TRUE(result);
    // The lone LF after c has become CR LF, and the typed d follows it without an ending.
    EXPECT_EQ(test::contents(file), "a\r\nb\r\nc\r\nd");
    EXPECT_FALSE(editor->hasUnsavedEdits());
    EXPECT_FALSE(editor->statusText().contains(QString::fromStdString(note)));
    // The question came twice, once for each save: a cancelled save does not count as consent for
    // the next.
    EXPECT_EQ(prompts.asked, (std::vector<std::string>(2, L("This file has mixed line endings."))));

    // Save As converts without asking.
    const Path other = dir.write("other.txt", "x\ny\r\n");
    // One LF and one CR LF, a tie that comes out as LF in the copy below.
    auto* second = edit(other);
    prompts.asked.clear();
    prompts.savePaths = {dir / "copy.txt"};
    second->saveAs([&](bool ok) { result = ok; });
    EXPECT_TRUE(result);
    EXPECT_EQ(test::contents(dir / "copy.txt"), "x\ny\n");
    // After Save As the window belongs to the new file.
    EXPECT_EQ(second->url(), dir / "copy.txt");
    EXPECT_EQ(prompts.asked, std::vector<std::string>{"save as"});
}

TEST_F(EditorTest, ChangesOnDiskAreNeverOverwrittenWithoutAsking) {
    const Path file = dir.write("shared.txt", "mine\n");
    auto* editor = edit(file);
    ASSERT_NE(editor, nullptr);
    type(editor, QStringLiteral("edit"));

    // Changed behind an edited window: no reload; Save asks, Cancel keeps the other version.
    dir.write("shared.txt", "theirs, longer\n");
    // Called directly, so the test need not wait for the change to be noticed. The new content
    // differs in length too, so the change shows in the file's size even if both writes carry the
    // same timestamp.
    editor->checkOutsideChange();
    EXPECT_EQ(editor->text(), "mine\nedit");
    bool result = true;
    // No answer is queued, so the prompt gets Cancel.
    editor->save([&](bool ok) { result = ok; });
    EXPECT_FALSE(result);
    EXPECT_EQ(test::contents(file), "theirs, longer\n");
    prompts.answers = {L("Overwrite")};
    editor->save([&](bool ok) { result = ok; });
    EXPECT_TRUE(result);
    EXPECT_EQ(test::contents(file), "mine\nedit");

    // Deleted: "Save" puts it back where it was.
    std::filesystem::remove(file);
    // The overwrite left the window without pending edits; this gives the save after the deletion
    // something new to write.
    type(editor, QStringLiteral("!"));
    prompts.answers = {L("Save")};
    editor->save([&](bool ok) { result = ok; });
    EXPECT_TRUE(result);
    EXPECT_EQ(test::contents(file), "mine\nedit!");
    EXPECT_EQ(prompts.asked, (std::vector<std::string>{L("“%@” was changed by another application.", "shared.txt"),
                                                      L("“%@” was changed by another application.", "shared.txt"),
                                                      L("“%@” was moved or deleted by another application.", "shared.txt")}));
}

TEST_F(EditorTest, ASuperuserIsAskedBeforeWritingOverAFileNoOneMayWrite) {
    // Permission bits do not stop root from writing, so only root can get past mode 0444 and reach
    // the question that this test is about.
    if (::geteuid() != 0) GTEST_SKIP() << "others may not write such a file at all";
    const Path file = dir.write("locked.txt", "mine\n");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    auto* editor = edit(file);
    ASSERT_NE(editor, nullptr);
    type(editor, QStringLiteral("edit"));
    bool result = true;
    editor->save([&](bool ok) { result = ok; });  // Cancel
    EXPECT_FALSE(result);
    EXPECT_EQ(test::contents(file), "mine\n");
    EXPECT_TRUE(editor->hasUnsavedEdits());
    prompts.answers = {L("Overwrite")};
    editor->save([&](bool ok) { result = ok; });
    EXPECT_TRUE(result);
    EXPECT_EQ(test::contents(file), "mine\nedit");
    EXPECT_FALSE(editor->hasUnsavedEdits());
    // Asked on the cancelled save and again on the one that went through.
    EXPECT_EQ(prompts.asked, std::vector<std::string>(2, L("“%@” is read-only.", "locked.txt")));
}

TEST_F(EditorTest, ReloadKeepsTheCaretAndIsOneUndoableStep) {
    const Path file = dir.write("live.txt", "0123456789\nabcdefghij\n");
    auto* editor = edit(file);
    ASSERT_NE(editor, nullptr);
    // The typing is saved first because a window with pending edits is not reloaded, as the test
    // of changes on disk shows.
    type(editor, QStringLiteral("typed"));
    bool result = false;
    editor->save([&](bool ok) { result = ok; });
    ASSERT_TRUE(result);
    QTextCursor caret = editor->textView()->textCursor();
    // The first line takes positions 0 to 10 with its newline, so 15 lies four characters into the
    // second line.
    caret.setPosition(15);
    editor->textView()->setTextCursor(caret);

    dir.write("live.txt", "short\r\n");
    editor->checkOutsideChange();
    EXPECT_EQ(editor->text(), "short\n");
    // The reloaded text has only 6 characters, so the caret stops at the end instead of at 15.
    EXPECT_EQ(editor->textView()->textCursor().position(), 6);
    // The ending is taken afresh from the new content, while text() shows plain LF.
    EXPECT_EQ(editor->lineEnding(), LineEnding::crlf);
    EXPECT_FALSE(editor->hasUnsavedEdits());
    EXPECT_TRUE(editor->statusText().startsWith(QString::fromStdString(L("Reloaded: the file was changed by another application.") + " ")));

    // One Undo returns to the text before the reload, which is then an edit of the new file.
    editor->textView()->undo();
    EXPECT_EQ(editor->text(), "0123456789\nabcdefghij\ntyped");
    // The restored text no longer matches the file, so it counts as unsaved although it was saved
    // once.
    EXPECT_TRUE(editor->hasUnsavedEdits());
    editor->textView()->redo();
    EXPECT_EQ(editor->text(), "short\n");

    // Unchanged on disk: nothing happens.
    editor->textView()->undo();
    editor->checkOutsideChange();
    EXPECT_EQ(editor->text(), "0123456789\nabcdefghij\ntyped");
}

TEST_F(EditorTest, OneEditorPerFileHoweverThePathIsSpelled) {
    const Path file = dir.write("one.txt", "x");
    auto* editor = edit(file);
    ASSERT_NE(editor, nullptr);
    // The folder has to exist, because the file system can resolve "sub/.." only through a real
    // directory.
    dir.mkdir("sub");
    // nullptr here means that no second window appeared, not that the file was refused; the count
    // below confirms the first is still open.
    EXPECT_EQ(edit(dir.path() / "sub" / ".." / "." / "one.txt"), nullptr);
    EXPECT_EQ(EditorWindowController::openEditors().size(), 1u);
}

TEST_F(EditorTest, QuittingAsksEachEditedEditorInOrderAndStopsAtTheFirstCancel) {
    auto* first = edit(dir.write("first.txt", "1"));
    auto* clean = edit(dir.write("clean.txt", "c"));
    auto* second = edit(dir.write("second.txt", "2"));
    auto* third = edit(dir.write("third.txt", "3"));
    ASSERT_TRUE(first && clean && second && third);
    // The second window opened, clean, is left untouched and must be passed over without a
    // question.
    for (auto* e : {first, second, third}) type(e, QStringLiteral("+"));

    prompts.answers = {L("Save"), L("Cancel")};
    // Empty until the callback runs, which keeps "not called" apart from "called with false".
    std::optional<bool> result;
    EditorWindowController::confirmCloseAll([&](bool ok) { result = ok; });
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
    // The save made before the Cancel stands; stopping the quit does not take it back.
    EXPECT_EQ(test::contents(dir / "first.txt"), "1+");
    EXPECT_EQ(test::contents(dir / "second.txt"), "2");
    EXPECT_EQ(prompts.asked, (std::vector<std::string>{L("Do you want to save the changes to “%@”?", "first.txt"),
                                                      L("Do you want to save the changes to “%@”?", "second.txt")}));

    // Don't Save lets the quit go on; nothing is written.
    prompts.asked.clear();
    // Only two answers are needed: the first file was saved in the earlier round, which leaves
    // second and third with edits.
    prompts.answers = {L("Don’t Save"), L("Don’t Save")};
    EditorWindowController::confirmCloseAll([&](bool ok) { result = ok; });
    EXPECT_TRUE(*result);
    EXPECT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(test::contents(dir / "third.txt"), "3");
}

TEST_F(EditorTest, ClosingAnEditedWindowWhoseSaveFailsKeepsItOpen) {
    const Path file = dir.write("file.txt", "x");
    auto* editor = edit(file);
    ASSERT_NE(editor, nullptr);
    type(editor, QStringLiteral("y"));
    // A folder took the file's place: overwriting it must fail, whoever runs the test.
    std::filesystem::remove(file);
    // File permissions would not stop root, but a directory cannot be overwritten as a file by any
    // user.
    std::filesystem::create_directory(file);
    // Closing asks two things in turn: whether to save, then whether to replace what now stands at
    // the path.
    prompts.answers = {L("Save"), L("Overwrite")};
    editor->close();
    EXPECT_EQ(EditorWindowController::openEditors().size(), 1u);
    EXPECT_TRUE(editor->hasUnsavedEdits());
    EXPECT_TRUE(std::filesystem::is_directory(file));
    EXPECT_EQ(automation.alerts, std::vector<std::string>{L("“%@” couldn’t be saved.", "file.txt")});
}

TEST_F(EditorTest, ALargeFileIsReadBehindItsWindowAndKeepsItsEncodingAndLineEndings) {
    // Long enough that the window is up before its text is in, in UTF-16 with CR LF endings.
    std::string text;
    while (text.size() < 3'000'000) text += "line " + std::to_string(text.size()) + " \u00E9\u05D0\r\n";
    // The byte order mark of little-endian UTF-16, which the save further down must write back.
    std::string bytes = "\xFF\xFE";
    const std::u16string wide = QString::fromStdString(text).toStdU16String();
    // Low byte first: U+05D0 becomes D0 05. The text of 3 MB in UTF-8 grows to over 5 MB this way.
    for (char16_t unit : wide) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    const Path file = dir.write("large.txt", bytes);

    // The fixture's edit() would wait until loading ends, and this test needs the window before
    // that. No event loop runs up to the checks below, so the window is still loading.
    EditorWindowController::edit(file, nullptr, services);
    ASSERT_EQ(EditorWindowController::openEditors().size(), 1u);
    QPointer<EditorWindowController> editor = EditorWindowController::openEditors().front();
    ASSERT_TRUE(editor->isLoading());
    // Nothing can be typed, and a save while the text is not in leaves the file whole.
    EXPECT_TRUE(editor->textView()->isReadOnly());
    bool saved = true;
    editor->save([&](bool ok) { saved = ok; });
    EXPECT_FALSE(saved);
    EXPECT_EQ(test::contents(file), bytes);

    ASSERT_TRUE(QTest::qWaitFor([&] { return editor && !editor->isLoading(); }, 60'000));
    EXPECT_FALSE(editor->textView()->isReadOnly());
    EXPECT_FALSE(editor->hasUnsavedEdits());
    EXPECT_EQ(editor->encoding(), TextEncodingKind::utf16LE);
    EXPECT_EQ(editor->lineEnding(), LineEnding::crlf);
    // The window holds the text with LF endings only, so the expected text is normalized before
    // comparing.
    EXPECT_EQ(editor->text(), TextFile::normalizeLineEndings(text));
    // Loading is no edit: there is nothing to undo.
    EXPECT_FALSE(editor->textView()->document()->isUndoAvailable());
    editor->save([&](bool ok) { saved = ok; });
    EXPECT_TRUE(saved);
    // Encoding, mark and line endings are all restored from what was noted on loading, so the file
    // comes out unchanged.
    EXPECT_EQ(test::contents(file), bytes);
    type(editor, QStringLiteral("x"));
    EXPECT_TRUE(editor->hasUnsavedEdits());
    EXPECT_TRUE(automation.alerts.empty());
}

TEST_F(EditorTest, ClosingTheWindowWhileItsFileIsReadStopsTheReadingSafely) {
    const Path file = dir.write("large.txt", lines(8'000'000));
    // Both ways of leaving are tried on the same file. The second round relies on the first having
    // emptied the list, since it expects exactly one editor.
    for (bool byCancel : {false, true}) {
        SCOPED_TRACE(byCancel ? "Cancel" : "close");
        EditorWindowController::edit(file, nullptr, services);
        ASSERT_EQ(EditorWindowController::openEditors().size(), 1u);
        QPointer<EditorWindowController> editor = EditorWindowController::openEditors().front();
        ASSERT_TRUE(editor->isLoading());
        if (byCancel) {
            QPushButton* cancel = nullptr;
            // Picks the button by its visible text, so the lookup follows the language in use.
            for (auto* button : editor->findChildren<QPushButton*>())
                if (button->text() == QString::fromStdString(L("Cancel"))) cancel = button;
            ASSERT_NE(cancel, nullptr);
            cancel->click();
        } else {
            editor->close();
        }
        // The window leaves the list at once, although the object itself may live a little longer,
        // which is why its deletion is waited for separately.
        EXPECT_TRUE(EditorWindowController::openEditors().empty());
        // The reading ends on its own; what it delivers finds no window and nothing is asked.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !editor; }, 10'000));
        // The order counts: first the worker must finish, then the events it posted are delivered.
        // Checking before that would miss a late result that reopens a window or raises an alert.
        backgroundPool().waitForDone(60'000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(EditorWindowController::openEditors().empty());
        EXPECT_TRUE(automation.alerts.empty());
        EXPECT_EQ(test::contents(file).size(), 8'000'000u);
    }
}

TEST_F(EditorTest, AFileNoOneMayWriteSaysSoAsItOpens) {
    const Path file = dir.write("locked.txt", "fixed\n");
    // Takes the write bit from owner, group and others alike. Root could still write such a file,
    // and the test has no exception for root, so the label has to follow the mode.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    auto* editor = edit(file);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isReadOnly());
    EXPECT_TRUE(editor->statusText().contains(QString::fromStdString(L("Read-only"))));
    EXPECT_TRUE(editor->windowTitle().contains(QString::fromStdString(L("Read-only"))));

    // A writable file as the counterpart, so that a label shown on just any window would fail.
    auto* writable = edit(dir.write("open.txt", "free\n"));
    ASSERT_NE(writable, nullptr);
    EXPECT_FALSE(writable->isReadOnly());
    EXPECT_FALSE(writable->statusText().contains(QString::fromStdString(L("Read-only"))));
}
