#include "CommandTestSupport.h"
#include "app/kit/AlertDialog.h"
#include "app/shell/MainMenu.h"
#include "app/window/FunctionKeyBar.h"
#include "app/window/MainToolbar.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QToolButton>

#include <map>
#include <sys/stat.h>

// The main window's file commands run as a user runs them: real key presses to the window (or
// clicks on the function key bar, the toolbar and the context menu, or a drag between the panes),
// the real dialogs answered by typing, and the outcome read from the disk. Every command is then
// taken back with Ctrl+Z and done again with Ctrl+Shift+Z.

using namespace varomel;
using namespace varomel::test;
namespace fs = std::filesystem;

namespace {

// One item as it is on disk. A Trash info file keeps only the original path it names.
struct Entry {
    char type = 'f';  // 'f' file, 'd' folder, 'l' link
    std::string bytes;
    unsigned mode = 0;
};
// Every item under the test's folders, by its path from the test's folder.
using Tree = std::map<std::string, Entry>;

std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The Path= line of a Trash info file, decoded; "" when there is none.
std::string trashedFrom(const std::string& info) {
    const auto at = info.find("\nPath=");
    if (info.rfind("[Trash Info]\n", 0) != 0 || at == std::string::npos) return {};
    const auto end = info.find('\n', at + 1);
    return percentDecoded(info.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6));
}

unsigned currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// What a command does to the tree. `from` and `to` are paths from the test's folder.
struct Change {
    enum Kind { copy, move, trash, newFile, newFolder } kind;
    std::string from;
    std::string to;
};

// Not UTF-8 (Latin-1), with a line break, with a right-to-left override, and of the longest
// length a name may have.
const std::string latin1 = "caf\xe9.txt";
const std::string twoLines = "two\nlines.txt";
const std::string override = "evil\u202Etxt.exe";
const std::string longest = std::string(251, 'n') + ".txt";
// The text of an escape beside the byte it stands for: each shows as itself.
const std::string lookAlike = "\u2039\\xFF\u203A\xFF.txt";
const std::string longNew = std::string(251, 't') + ".txt";

// How a dialog is answered, then with Return: as proposed, with a text typed over the field's,
// or with keys pressed in the field (moving the caret, deleting) and then a text typed there.
struct Answer {
    Answer(std::optional<std::string> over) : typed(std::move(over)), overField(typed.has_value()) {}
    Answer(const char* over) : Answer(std::optional<std::string>(over)) {}
    Answer(const std::string& over) : Answer(std::optional<std::string>(over)) {}
    Answer(std::vector<Qt::Key> keys, std::string text) : typed(std::move(text)), keys(std::move(keys)) {}
    std::optional<std::string> typed;
    std::vector<Qt::Key> keys;
    bool overField = false;
};
using Answers = std::vector<Answer>;

// A key press, or a click on the function key bar's key with this cap, the toolbar's item with
// this identifier or the file list's context menu item with this title, or a drag of the left
// pane's selection onto the right pane's list with these keys held, and the dialogs it brings
// up, in order.
struct Press {
    enum Via { keyboard, functionKeyBar, toolbar, contextMenu, drag } via = keyboard;
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    const char* item = nullptr;
    Answers answers = {};
};
const std::optional<std::string> asProposed;
Answer edit(std::vector<Qt::Key> keys, std::string text) { return {std::move(keys), std::move(text)}; }
Press key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier, Answers answers = {}) {
    return {Press::keyboard, k, m, nullptr, std::move(answers)};
}
Press click(Press::Via via, const char* item, Answers answers = {}) {
    return {via, Qt::Key_unknown, Qt::NoModifier, item, std::move(answers)};
}
Press drag(Qt::KeyboardModifiers held) { return {Press::drag, Qt::Key_unknown, held}; }
Press bar(const char* cap, Answers answers = {}) { return click(Press::functionKeyBar, cap, std::move(answers)); }
const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;

struct Row {
    const char* name;
    std::set<std::string> selection;  // in the left pane, which is active
    std::vector<Press> presses;
    std::vector<Change> changes;
};

const Row rows[] = {
    {"F5CopiesToTheOtherPane",
     {"report.txt", latin1, "Photos"},
     {key(Qt::Key_F5, {}, {asProposed})},
     {{Change::copy, "left/report.txt", "right/report.txt"},
      {Change::copy, "left/" + latin1, "right/" + latin1},
      {Change::copy, "left/Photos", "right/Photos"}}},
    {"F6MovesToTheOtherPane",
     {twoLines, longest, "Photos"},
     {key(Qt::Key_F6, {}, {asProposed})},
     {{Change::move, "left/" + twoLines, "right/" + twoLines},
      {Change::move, "left/" + longest, "right/" + longest},
      {Change::move, "left/Photos", "right/Photos"}}},
    {"CopyAndPasteInTheOtherPaneCopies",
     {"report.txt", longest},
     {key(Qt::Key_C, ctrl), key(Qt::Key_Tab), key(Qt::Key_V, ctrl)},
     {{Change::copy, "left/report.txt", "right/report.txt"}, {Change::copy, "left/" + longest, "right/" + longest}}},
    {"CopyAndMoveItemHereMoves",
     {latin1, twoLines, "Photos"},
     {key(Qt::Key_C, ctrl), key(Qt::Key_Tab), key(Qt::Key_V, ctrl | Qt::AltModifier)},
     {{Change::move, "left/" + latin1, "right/" + latin1},
      {Change::move, "left/" + twoLines, "right/" + twoLines},
      {Change::move, "left/Photos", "right/Photos"}}},
    {"F7MakesAFolderInTheActivePane",
     {},
     {key(Qt::Key_Tab), key(Qt::Key_F7, {}, {"Fresh"})},
     {{Change::newFolder, "", "right/Fresh"}}},
    {"NewTextFileMakesAFileInTheActivePane",
     {},
     {key(Qt::Key_N, ctrl | Qt::AltModifier, {longNew})},
     {{Change::newFile, "", "left/" + longNew}}},
    {"DuplicateCopiesBesideTheItem",
     {twoLines, latin1, override, longest, "Photos"},
     {key(Qt::Key_D, ctrl)},
     {{Change::copy, "left/" + twoLines, "left/two\nlines copy.txt"},
      {Change::copy, "left/" + latin1, "left/caf\xe9 copy.txt"},
      {Change::copy, "left/" + override, "left/evil\u202Etxt copy.exe"},
      {Change::copy, "left/" + longest, "left/" + std::string(246, 'n') + " copy.txt"},
      {Change::copy, "left/Photos", "left/Photos copy"}}},
    {"F8MovesToTheTrash",
     {"report.txt", latin1, twoLines, "Photos"},
     {key(Qt::Key_F8, {}, {asProposed})},
     {{Change::trash, "left/report.txt", "report.txt"},
      {Change::trash, "left/" + latin1, latin1},
      {Change::trash, "left/" + twoLines, twoLines},
      {Change::trash, "left/Photos", "Photos"}}},
    {"RenameInPlace",
     {latin1},
     {key(Qt::Key_F6, Qt::ShiftModifier, {"café.txt"})},
     {{Change::move, "left/" + latin1, "left/café.txt"}}},
    // One item: the dialogs propose its name as it is shown, and give back its own bytes for every
    // part of the name left as it was.
    {"F5CopiesOneOddNameUnderItsOwnBytes",
     {latin1},
     {key(Qt::Key_F5, {}, {asProposed})},
     {{Change::copy, "left/" + latin1, "right/" + latin1}}},
    {"F6MovesOneOddNameUnderItsOwnBytes",
     {twoLines},
     {key(Qt::Key_F6, {}, {asProposed})},
     {{Change::move, "left/" + twoLines, "right/" + twoLines}}},
    {"F5CopiesTheLongestNameUnderItsOwnBytes",
     {longest},
     {key(Qt::Key_F5, {}, {asProposed})},
     {{Change::copy, "left/" + longest, "right/" + longest}}},
    {"F6KeepsTheBytesOfTheNameWhenOnlyTheExtensionChanges",
     {override},
     {key(Qt::Key_F6, {}, {edit({Qt::Key_End, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace}, "txt")})},
     {{Change::move, "left/" + override, "right/evil\u202Etxt.txt"}}},
    {"ShiftF6AsProposedChangesNothing", {latin1}, {key(Qt::Key_F6, Qt::ShiftModifier, {asProposed})}, {}},
    {"ShiftF6KeepsTheBytesOfTheStem",
     {latin1},
     {key(Qt::Key_F6, Qt::ShiftModifier, {edit({Qt::Key_End, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace}, "md")})},
     {{Change::move, "left/" + latin1, "left/caf\xe9.md"}}},
    {"ShiftF6KeepsTheTextOfAnEscapeApartFromTheByte",
     {lookAlike},
     {key(Qt::Key_F6, Qt::ShiftModifier, {edit({Qt::Key_End, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace}, "md")})},
     {{Change::move, "left/" + lookAlike, "left/\u2039\\xFF\u203A\xFF.md"}}},
    {"ShiftF6KeepsTheBytesAfterAnInsertion",
     {twoLines},
     {key(Qt::Key_F6, Qt::ShiftModifier, {edit({Qt::Key_Home}, "my ")})},
     {{Change::move, "left/" + twoLines, "left/my " + twoLines}}},
    {"NewFolderWithSelectionTakesATypedOverride",
     {latin1, twoLines, longest},
     {key(Qt::Key_N, ctrl | Qt::AltModifier | Qt::ShiftModifier, {"in\u202Eside"})},
     {{Change::newFolder, "", "left/in\u202Eside"},
      {Change::move, "left/" + latin1, "left/in\u202Eside/" + latin1},
      {Change::move, "left/" + twoLines, "left/in\u202Eside/" + twoLines},
      {Change::move, "left/" + longest, "left/in\u202Eside/" + longest}}},
    // The function key bar's keys run the same commands as the keys.
    {"KeyBarF5Copies", {"report.txt"}, {bar("F5", {asProposed})}, {{Change::copy, "left/report.txt", "right/report.txt"}}},
    {"KeyBarF6Moves", {"report.txt"}, {bar("F6", {asProposed})}, {{Change::move, "left/report.txt", "right/report.txt"}}},
    {"KeyBarF7MakesAFolder", {}, {bar("F7", {"Fresh"})}, {{Change::newFolder, "", "left/Fresh"}}},
    {"KeyBarF8MovesToTheTrash", {"report.txt"}, {bar("F8", {asProposed})}, {{Change::trash, "left/report.txt", "report.txt"}}},
    // So do the toolbar's items and the file list's context menu.
    {"ToolbarCopyCopies",
     {"report.txt"},
     {click(Press::toolbar, "copy", {asProposed})},
     {{Change::copy, "left/report.txt", "right/report.txt"}}},
    {"ToolbarMoveMoves",
     {"report.txt"},
     {click(Press::toolbar, "move", {asProposed})},
     {{Change::move, "left/report.txt", "right/report.txt"}}},
    {"ToolbarNewFolderMakesAFolder", {}, {click(Press::toolbar, "newFolder", {"Fresh"})}, {{Change::newFolder, "", "left/Fresh"}}},
    {"ToolbarTrashMovesToTheTrash",
     {"report.txt"},
     {click(Press::toolbar, "trash", {asProposed})},
     {{Change::trash, "left/report.txt", "report.txt"}}},
    {"ContextMenuCopyToOtherPaneCopies",
     {"report.txt"},
     {click(Press::contextMenu, "Copy to Other Pane…", {asProposed})},
     {{Change::copy, "left/report.txt", "right/report.txt"}}},
    {"ContextMenuMoveToOtherPaneMoves",
     {"report.txt"},
     {click(Press::contextMenu, "Move to Other Pane…", {asProposed})},
     {{Change::move, "left/report.txt", "right/report.txt"}}},
    {"ContextMenuCopyThenPasteCopies",
     {"report.txt"},
     {click(Press::contextMenu, "Copy"), key(Qt::Key_Tab), key(Qt::Key_V, ctrl)},
     {{Change::copy, "left/report.txt", "right/report.txt"}}},
    {"ContextMenuDuplicateCopiesBesideTheItem",
     {"report.txt"},
     {click(Press::contextMenu, "Duplicate")},
     {{Change::copy, "left/report.txt", "left/report copy.txt"}}},
    {"ContextMenuRenameRenames",
     {"report.txt"},
     {click(Press::contextMenu, "Rename…", {"summary.txt"})},
     {{Change::move, "left/report.txt", "left/summary.txt"}}},
    {"ContextMenuMoveToTrashMovesToTheTrash",
     {"report.txt"},
     {click(Press::contextMenu, "Move to Trash", {asProposed})},
     {{Change::trash, "left/report.txt", "report.txt"}}},
    // A drag onto the other pane moves; with Ctrl held it copies.
    {"DragMoves", {latin1, "Photos"}, {drag(Qt::NoModifier)},
     {{Change::move, "left/" + latin1, "right/" + latin1}, {Change::move, "left/Photos", "right/Photos"}}},
    {"DragWithCtrlCopies", {latin1, "Photos"}, {drag(ctrl)},
     {{Change::copy, "left/" + latin1, "right/" + latin1}, {Change::copy, "left/Photos", "right/Photos"}}},
};

class KeyedFileCommandsTest : public CommandWindowTest {
protected:
    KeyedFileCommandsTest() {
        controller->setMenuBar(app::MainMenu::build(controller->commandActions(), settings));
        controller->setDialogs(app::Dialogs());
        // Undo and Replace use the Trash, as for a user; the test's own (XDG_DATA_HOME).
        controller->undoCenter().setTrash(moveToTrash);
        controller->setReplacedItemDisposer({});
        dir.write("left/report.txt", std::string("report\0bytes\n", 13));
        dir.write("left/" + latin1, "latin-1 name");
        dir.write("left/" + twoLines, "two lines");
        dir.write("left/" + longest, "longest name");
        dir.write("left/" + override, "override");
        dir.write("left/" + lookAlike, "look-alike name");
        dir.write("left/Photos/2024/p.jpg", std::string("\xff\xd8\xff", 3));
        dir.write("left/Photos/run.sh", "#!/bin/sh\n");
        dir.write("right/existing.txt", "already here");
        fs::permissions(left / "report.txt", fs::perms(0640));
        fs::permissions(left / latin1, fs::perms(0600));
        fs::permissions(left / "Photos/run.sh", fs::perms(0755));
        fs::permissions(left / "Photos/2024", fs::perms(0750));
        waitBoth([&] { controller->refreshPanes(); });
        controller->activate(controller->leftPane(), true);
    }

    Tree snapshot() const {
        Tree tree;
        for (const char* top : {"left", "right", "data/Trash/files", "data/Trash/info"}) {
            std::error_code ec;
            for (fs::recursive_directory_iterator it(dir / top, ec), end; !ec && it != end; it.increment(ec)) {
                const auto status = it->symlink_status();
                Entry entry;
                entry.mode = static_cast<unsigned>(status.permissions()) & 07777;
                entry.type = fs::is_directory(status) ? 'd' : fs::is_symlink(status) ? 'l' : 'f';
                if (entry.type == 'f') entry.bytes = contents(it->path());
                if (std::string(top) == "data/Trash/info") entry = {'f', trashedFrom(entry.bytes), 0};
                tree[it->path().lexically_relative(dir.path()).native()] = entry;
            }
        }
        return tree;
    }

    // Only the two panes' folders: Undo puts what a command made into the Trash.
    static Tree folders(Tree tree) {
        std::erase_if(tree, [](const auto& item) { return item.first.rfind("data/", 0) == 0; });
        return tree;
    }

    // The tree `before` with the changes made.
    Tree expected(Tree tree, const std::vector<Change>& changes) const {
        const unsigned mask = currentUmask();
        for (const auto& change : changes) {
            if (change.kind == Change::newFile) tree[change.to] = {'f', "", 0666 & ~mask};
            if (change.kind == Change::newFolder) tree[change.to] = {'d', "", 0777 & ~mask};
            if (change.kind != Change::copy && change.kind != Change::move && change.kind != Change::trash) continue;
            const std::string to = change.kind == Change::trash ? "data/Trash/files/" + change.to : change.to;
            Tree moved;
            for (auto it = tree.begin(); it != tree.end();) {
                const std::string& path = it->first;
                if (path == change.from || path.rfind(change.from + "/", 0) == 0) {
                    moved[to + path.substr(change.from.size())] = it->second;
                    if (change.kind != Change::copy) {
                        it = tree.erase(it);
                        continue;
                    }
                }
                ++it;
            }
            for (auto& [path, entry] : moved) tree[path] = entry;
            if (change.kind == Change::trash)
                tree["data/Trash/info/" + change.to + ".trashinfo"] = {'f', (dir / change.from).native(), 0};
        }
        return tree;
    }

    // Presses the key in the widget that has the keyboard focus (or clicks, or drags), and answers
    // the dialogs that come up as a user would: typing over the proposal, then Return.
    void run(const Press& press) {
        switch (press.via) {
        case Press::keyboard: {
            QWidget* target = QApplication::focusWidget();
            if (!target) {
                // Where no window manager gives the window the keyboard back after a dialog
                // (offscreen), the user's click on it does.
                controller->window()->activateWindow();
                processUntil([] { return QApplication::focusWidget() != nullptr; }, 3000);
                target = QApplication::focusWidget();
            }
            ASSERT_NE(target, nullptr);
            QTest::keyClick(target, press.key, press.modifiers);
            break;
        }
        case Press::functionKeyBar: {
            app::FunctionKeyButton* button = barButton(press.item);
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(processUntil([&] { return button->isEnabled(); }, 3000)) << press.item;
            QTest::mouseClick(button, Qt::LeftButton);
            break;
        }
        case Press::toolbar: {
            QAction* action = controller->toolbar()->actionFor(press.item);
            ASSERT_NE(action, nullptr) << press.item;
            auto* button = qobject_cast<QToolButton*>(controller->toolbar()->widgetForAction(action));
            ASSERT_NE(button, nullptr) << press.item;
            ASSERT_TRUE(processUntil([&] { return button->isEnabled(); }, 3000)) << press.item;
            QTest::mouseClick(button, Qt::LeftButton);
            break;
        }
        case Press::drag: {
            std::unique_ptr<QMimeData> dragged(controller->leftPane()->fileTableDragData());
            ASSERT_TRUE(dragged);
            ASSERT_TRUE(controller->rightPane()->fileTableAcceptDrop(dragged.get(), -1, Qt::CopyAction | Qt::MoveAction,
                                                                     press.modifiers));
            break;
        }
        case Press::contextMenu: {
            // A right-click on the first selected row, then a click on the item.
            auto* list = controller->leftPane()->tableView();
            const auto rows = list->selectionModel()->selectedRows();
            ASSERT_FALSE(rows.isEmpty());
            const QPoint at = list->visualRect(rows.front()).center();
            QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
            if (!processUntil([] { return QApplication::activePopupWidget() != nullptr; }, 300)) {
                // Where the platform makes no menu request of the click itself.
                QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
                QApplication::sendEvent(list->viewport(), &event);
            }
            QMenu* menu = nullptr;
            ASSERT_TRUE(processUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 3000));
            QAction* chosen = nullptr;
            for (auto* action : menu->actions())
                if (QString(action->text()).remove(QLatin1Char('&')) == QString::fromStdString(press.item)) chosen = action;
            ASSERT_NE(chosen, nullptr) << press.item;
            ASSERT_TRUE(chosen->isEnabled()) << press.item;
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
            break;
        }
        }
        for (const auto& answer : press.answers) {
            ASSERT_TRUE(processUntil([] { return !shownAlerts().empty(); }, 3000)) << "no dialog";
            app::AlertDialog* alert = shownAlerts().front();
            // Where no window manager hands the keyboard to a new dialog (offscreen), the user's
            // click on it does.
            if (!processUntil([&] { return QApplication::activeWindow() == alert; }, 500)) alert->activateWindow();
            ASSERT_TRUE(processUntil([&] { return QApplication::activeWindow() == alert; }, 3000));
            if (answer.typed) {
                auto* field = alert->findChild<QLineEdit*>();
                ASSERT_NE(field, nullptr);
                ASSERT_TRUE(processUntil([&] { return field->hasFocus(); }, 3000));
                if (answer.overField) QTest::keyClick(field, Qt::Key_A, ctrl);
                for (const Qt::Key k : answer.keys) QTest::keyClick(field, k);
                type(field, QString::fromStdString(*answer.typed));
            }
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus && alert->isAncestorOf(focus) ? focus : alert, Qt::Key_Return);
            ASSERT_TRUE(processUntil([] { return shownAlerts().empty(); }, 3000)) << "the dialog stayed";
        }
        processFor(50);
        settle();
    }
    void press(Qt::Key k, Qt::KeyboardModifiers m) { run(key(k, m)); }

    // Types the text key by key; a letter outside ASCII comes as the text of a key with no code,
    // as an input method sends it.
    static void type(QWidget* field, const QString& text) {
        for (const QChar c : text) {
            if (c.unicode() < 0x80) QTest::keyClick(field, static_cast<char>(c.unicode()));
            else QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    app::FunctionKeyButton* barButton(const char* cap) const {
        for (auto* button : controller->functionKeyBar()->buttons())
            if (button->key().key == QLatin1String(cap)) return button;
        return nullptr;
    }

    // One line an item: its path, kind, mode and bytes, the names and bytes in their visible form.
    static std::string describe(const Tree& tree) {
        std::string out;
        for (const auto& [path, entry] : tree) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", entry.mode);
            out += DisplayText::visibleName(path) + " " + entry.type + " " + mode + " " +
                   DisplayText::visibleName(entry.bytes) + "\n";
        }
        return out;
    }
};

class KeyedFileCommandTable : public KeyedFileCommandsTest, public ::testing::WithParamInterface<Row> {};

TEST_P(KeyedFileCommandTable, DoesItsWorkOnDiskAndUndoAndRedoFollow) {
    const Row& row = GetParam();
    selectNames(controller->leftPane(), row.selection);
    controller->leftPane()->focusTable();
    ASSERT_TRUE(processUntil([&] { return QApplication::focusWidget() == controller->leftPane()->tableView(); }));

    const Tree before = snapshot();
    const Tree after = expected(before, row.changes);
    for (const auto& p : row.presses) run(p);
    EXPECT_EQ(describe(snapshot()), describe(after)) << "after the command";
    EXPECT_TRUE(shownAlerts().empty());

    press(Qt::Key_Z, ctrl);
    EXPECT_EQ(describe(folders(snapshot())), describe(folders(before))) << "after Undo";
    press(Qt::Key_Z, ctrl | Qt::ShiftModifier);
    EXPECT_EQ(describe(snapshot()), describe(after)) << "after Redo";
    EXPECT_TRUE(shownAlerts().empty());
}

// The proposal taken as it is names the item that is already there, under the same bytes: the
// user is asked, and Keep Both (Return) keeps both.
TEST_F(KeyedFileCommandsTest, F5OntoTheSameOddNameAsksAboutTheConflict) {
    dir.write("right/" + latin1, "already here");
    waitBoth([&] { controller->refreshPanes(); });
    selectNames(controller->leftPane(), {latin1});
    controller->leftPane()->focusTable();
    ASSERT_TRUE(processUntil([&] { return QApplication::focusWidget() == controller->leftPane()->tableView(); }));
    run(key(Qt::Key_F5, {}, {asProposed, asProposed}));
    EXPECT_EQ(contents(right / latin1), "already here");
    EXPECT_EQ(contents(right / "caf\xe9 2.txt"), "latin-1 name");
    EXPECT_EQ(contents(left / latin1), "latin-1 name");
}

// Compress proposes the item's own bytes with ".zip", and Extract brings the item back under its
// own bytes (beside the original, so with the next free name).
TEST_F(KeyedFileCommandsTest, ZipAndExtractKeepTheBytesOfOddNames) {
    struct Case {
        std::string name, archive, extracted;
    } cases[] = {
        {latin1, "caf\xe9.zip", "caf\xe9 2.txt"},
        {twoLines, "two\nlines.zip", "two\nlines 2.txt"},
        {override, "evil\u202Etxt.zip", "evil\u202Etxt 2.exe"},
        {longest, std::string(251, 'n') + ".zip", std::string(249, 'n') + " 2.txt"},
    };
    // The pane the user clicks into, with this item selected.
    const auto pick = [&](app::PaneViewController* pane, const std::string& name) {
        controller->window()->activateWindow();
        controller->activate(pane, true);
        selectNames(pane, {name});
        pane->focusTable();
        return processUntil([&] { return QApplication::focusWidget() == pane->tableView(); }, 3000);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DisplayText::visibleName(c.name));
        ASSERT_TRUE(pick(controller->leftPane(), c.name));
        run(key(Qt::Key_F9, Qt::ShiftModifier, {asProposed}));
        ASSERT_TRUE(fs::exists(right / c.archive));

        ASSERT_TRUE(pick(controller->rightPane(), c.archive));
        run(key(Qt::Key_F9, ctrl));
        EXPECT_EQ(contents(left / c.extracted), contents(left / c.name));
    }
}

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

INSTANTIATE_TEST_SUITE_P(Commands, KeyedFileCommandTable, ::testing::ValuesIn(rows),
                         [](const auto& info) { return std::string(info.param.name); });

// Each key of the bar is titled in the user's language and clicking it runs what pressing the
// same key does: the command of the menu item that the key is bound to.
TEST_F(KeyedFileCommandsTest, EveryKeyOfTheBarIsTitledAndRunsTheCommandOfItsKey) {
    struct Language {
        const char* code;
        Qt::LayoutDirection direction;
        std::map<std::string, std::string> titles;
    };
    const Language languages[] = {
        {"en", Qt::LeftToRight,
         {{"F1", "Help"}, {"F3", "View"}, {"F4", "Edit"}, {"F5", "Copy"}, {"F6", "Move"}, {"F7", "New Folder"},
          {"F8", "Trash"}, {"F10", "Quit"}}},
        {"he", Qt::RightToLeft,
         {{"F1", "עזרה"}, {"F3", "הצגה"}, {"F4", "עריכה"}, {"F5", "העתקה"}, {"F6", "העברה"}, {"F7", "תיקייה חדשה"},
          {"F8", "אשפה"}, {"F10", "יציאה"}}},
    };
    for (const auto& language : languages) {
        L10n::setBundle(L10n::Bundle::forLanguage(language.code));
        controller.reset();
        make(language.direction);
        controller->setMenuBar(app::MainMenu::build(controller->commandActions(), settings));
        show(left, right);
        // The command each function key reaches from the keyboard, through the menus.
        std::map<std::string, QString> byKey;
        for (auto* action : controller->window()->findChildren<QAction*>())
            for (const auto& shortcut : action->shortcuts())
                if (const QString text = shortcut.toString(QKeySequence::PortableText);
                    text.size() <= 3 && text.startsWith(QLatin1Char('F')))
                    byKey[text.toStdString()] = action->property("command").toString();
        std::map<std::string, std::string> titles;
        for (auto* button : controller->functionKeyBar()->buttons()) {
            const std::string cap = button->key().key.toStdString();
            titles[cap] = button->key().title;
            EXPECT_FALSE(byKey[cap].isEmpty()) << cap;
            EXPECT_EQ(button->key().command, byKey[cap]) << cap << " in " << language.code;
        }
        EXPECT_EQ(titles, language.titles) << language.code;
    }
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}

}  // namespace
