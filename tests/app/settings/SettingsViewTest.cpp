/*
 * Drives the settings form through its own widgets and compares what they show with what is
 * stored. A SettingsModel is built on the fixture's in-memory settings and a SettingsView on the
 * model; tests find controls by object name, click them or emit their signals, then read back the
 * store, the texts and the number of change notifications. Changes also run the other way, from
 * the settings to an open view. Tests that fill the store first and then count notifications reset
 * the count in between, so only the action under test is counted. Two tests without the fixture
 * cover the list edits and preset descriptions alone.
 */
#include "SettingsTestSupport.h"

#include "app/kit/DialogAutomation.h"
#include "app/kit/Dialogs.h"
#include "app/settings/AskDisclosure.h"
#include "app/settings/PresetList.h"
#include "app/settings/SettingsView.h"
#include "app/settings/SettingsWindow.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"
#include "core/settings/Presets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace varomel;
using namespace varomel::app;
using varomel::test::FreshPreferences;

namespace {

// The default argument is the default extension template, so a preset made with a name alone is
// described without an extension. The random id keeps presets of the same name distinct.
RenamePreset renamePreset(const std::string& name, const std::string& extension = "[E]") {
    RenamePreset p{Uuid::random(), name, {}};
    p.rule.extensionTemplate = extension;
    return p;
}

// The two paths are fixed because the description test expects them word for word.
SyncPreset syncPreset(const std::string& name) { return {Uuid::random(), name, "/left", "/right", {}}; }

// Reads the names back from the settings rather than from the model, so a change that reached only
// the screen does not pass.
std::vector<std::string> storedRenameNames(const Settings& settings) {
    return Presets::names(Presets::load<RenamePreset>(settings, Preferences::renamePresetsKey));
}

// Uses isVisibleTo rather than isVisible, so it also works on a view that was never shown: a
// widget counts unless it, or a parent below `in`, is hidden. Callers use the position in the
// result as the row number.
template <typename W>
QList<W*> shown(QWidget* in, const char* name) {
    QList<W*> out;
    for (auto* w : in->findChildren<W*>(QString::fromLatin1(name)))
        if (w->isVisibleTo(in)) out.push_back(w);
    return out;
}

// The whole text must match. Returns nullptr when no visible label has it, which the tests take as
// a failure.
QLabel* shownLabel(QWidget* in, const std::string& text) {
    for (auto* label : in->findChildren<QLabel*>())
        if (label->isVisibleTo(in) && label->text() == QString::fromStdString(text)) return label;
    return nullptr;
}

class SettingsViewTest : public ::testing::Test {
protected:
    // The expected texts are English, so the bundle is set before each test, whatever an earlier
    // one left behind.
    void SetUp() override { L10n::setBundle(L10n::Bundle::forLanguage("en")); }

    FreshPreferences prefs;
};

}  // namespace

// Each edit returns a new list, or nothing when it is refused, and leaves its argument alone. That
// is why every call here starts again from a, b, c: deleting index 2 after the move still gives a,
// b.
TEST(PresetEdits, RenameMoveAndDeleteIgnoreWhatTheListNoLongerHas) {
    std::vector<RenamePreset> list{renamePreset("a"), renamePreset("b"), renamePreset("c")};
    struct Rename {
        const char* typed;
        int index;
        const char* stored;  // nullptr: refused
    };
    // Only the ends are trimmed: "two\nlines " loses its last space but keeps the line break
    // inside. Index 3 is one past the end and -1 lies before the start; both are refused even with
    // a usable name.
    for (const auto& c : {Rename{" \tNew\t ", 1, "New"}, Rename{"two\nlines ", 0, "two\nlines"}, Rename{"", 0, nullptr},
                          Rename{" \t ", 0, nullptr}, Rename{"x", 3, nullptr}, Rename{"x", -1, nullptr}}) {
        auto out = PresetEdits::renamed(list, c.index, c.typed);
        ASSERT_EQ(out.has_value(), c.stored != nullptr) << c.typed;
        if (out) {
            EXPECT_EQ((*out)[static_cast<std::size_t>(c.index)].name, c.stored);
        }
    }
    // The last argument is a step, not a target: index 1 moved by -1 changes places with index 0.
    // A step that would leave the list is refused, as is an index outside it.
    EXPECT_EQ(Presets::names(*PresetEdits::moved(list, 1, -1)), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_FALSE(PresetEdits::moved(list, 2, +1));
    EXPECT_FALSE(PresetEdits::moved(list, 0, -1));
    EXPECT_FALSE(PresetEdits::moved(list, 5, -1));
    EXPECT_EQ(Presets::names(*PresetEdits::deleted(list, 2)), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(PresetEdits::deleted(list, 3));
}

TEST(PresetDescriptions, RenameShowsTheExtensionTemplateOnlyWhenItIsNotTheDefault) {
    EXPECT_EQ(SettingsView::describe(renamePreset("p")), "[N]");
    EXPECT_EQ(SettingsView::describe(renamePreset("p", "txt")), "[N].txt");
    // An empty template differs from the default, so it is shown too, and nothing follows the dot.
    EXPECT_EQ(SettingsView::describe(renamePreset("p", "")), "[N].");
    EXPECT_EQ(SettingsView::describe(syncPreset("s")), "/left ⇄ /right");
}

TEST_F(SettingsViewTest, EmptyListsShowOnlyTheirPlaceholder) {
    SettingsModel model(prefs.settings);
    SettingsView view(&model);
    // With no presets, neither list may show a name field or a delete button beside its
    // placeholder text.
    for (const char* list : {"renamePresets", "syncPresets"}) {
        auto* presets = view.findChild<PresetList*>(QString::fromLatin1(list));
        EXPECT_TRUE(shown<QLineEdit>(presets, "presetName").isEmpty());
        EXPECT_TRUE(shown<QToolButton>(presets, "deletePreset").isEmpty());
    }
    EXPECT_NE(shownLabel(&view, "None yet. Use Save as Preset… in Batch Rename."), nullptr);
    EXPECT_NE(shownLabel(&view, "None yet. Use Save as Preset… in Sync Folders."), nullptr);
    EXPECT_EQ(prefs.notifications, 0);  // showing the window stores nothing
}

TEST_F(SettingsViewTest, ArrowsAtTheEndsAreDisabledAndAMoveStoresOnce) {
    // A single preset is first and last at once, so both of its arrows must be disabled.
    Presets::save(*prefs.settings, std::vector<SyncPreset>{syncPreset("only")}, Preferences::syncPresetsKey);
    Presets::save(*prefs.settings, std::vector<RenamePreset>{renamePreset("a"), renamePreset("b"), renamePreset("c")},
                  Preferences::renamePresetsKey);
    SettingsModel model(prefs.settings);
    SettingsView view(&model);
    auto* sync = view.findChild<PresetList*>(QStringLiteral("syncPresets"));
    EXPECT_FALSE(shown<QToolButton>(sync, "moveUp")[0]->isEnabled());
    EXPECT_FALSE(shown<QToolButton>(sync, "moveDown")[0]->isEnabled());

    auto* rename = view.findChild<PresetList*>(QStringLiteral("renamePresets"));
    auto ups = shown<QToolButton>(rename, "moveUp");
    auto downs = shown<QToolButton>(rename, "moveDown");
    // With three rows, only the first cannot go up and only the last cannot go down.
    EXPECT_EQ(std::vector<bool>({ups[0]->isEnabled(), ups[1]->isEnabled(), ups[2]->isEnabled()}),
              std::vector<bool>({false, true, true}));
    EXPECT_EQ(std::vector<bool>({downs[0]->isEnabled(), downs[1]->isEnabled(), downs[2]->isEnabled()}),
              std::vector<bool>({true, true, false}));

    // Saving the presets above has already notified, so the count starts again here.
    prefs.notifications = 0;
    ups[1]->click();
    EXPECT_EQ(storedRenameNames(*prefs.settings), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(prefs.notifications, 1);  // the reload it causes finds the same list and stops
    std::vector<QString> shownNames;
    // The fields are looked up again after the click, so the order read is the one now on screen.
    for (auto* field : shown<QLineEdit>(rename, "presetName")) shownNames.push_back(field->text());
    EXPECT_EQ(shownNames, (std::vector<QString>{"b", "a", "c"}));
}

TEST_F(SettingsViewTest, TypedNamesAreTrimmedAndBlankNamesRefused) {
    Presets::save(*prefs.settings, std::vector<RenamePreset>{renamePreset("Photos")}, Preferences::renamePresetsKey);
    SettingsModel model(prefs.settings);
    SettingsView view(&model);
    auto* field = shown<QLineEdit>(view.findChild<PresetList*>(QStringLiteral("renamePresets")), "presetName")[0];

    prefs.notifications = 0;
    // QLineEdit emits textEdited for typing but not for setText, so the test emits it by hand. The
    // name is stored on this signal alone, without waiting for editingFinished.
    Q_EMIT field->textEdited(QStringLiteral(" \tHoliday\t "));
    EXPECT_EQ(storedRenameNames(*prefs.settings), std::vector<std::string>{"Holiday"});
    EXPECT_EQ(prefs.notifications, 1);

    // A blank name is left in the field while typing goes on but is not stored. Only
    // editingFinished puts the stored name back, so someone can empty the field and type a new
    // name.
    for (const char* blank : {"", "   "}) {
        field->setText(QString::fromLatin1(blank));
        Q_EMIT field->textEdited(field->text());
        EXPECT_EQ(storedRenameNames(*prefs.settings), std::vector<std::string>{"Holiday"});
        Q_EMIT field->editingFinished();
        EXPECT_EQ(field->text(), QStringLiteral("Holiday"));
    }
    // Still the one notification from "Holiday": the refused names wrote nothing.
    EXPECT_EQ(prefs.notifications, 1);
}

TEST_F(SettingsViewTest, DeletingAsksFirstAndDecliningChangesNothing) {
    Presets::save(*prefs.settings, std::vector<SyncPreset>{syncPreset("Backup"), syncPreset("Music")}, Preferences::syncPresetsKey);
    DialogAutomation automation;
    // The only queued answer is a refusal, and the first click uses it up.
    automation.confirmResponses = {false};
    SettingsModel model(prefs.settings);
    SettingsView view(&model, Dialogs(&automation));
    auto* sync = view.findChild<PresetList*>(QStringLiteral("syncPresets"));
    prefs.notifications = 0;
    shown<QToolButton>(sync, "deletePreset")[0]->click();
    EXPECT_EQ(automation.alerts, std::vector<std::string>{"Delete the preset “Backup”?"});
    EXPECT_EQ(Presets::load<SyncPreset>(*prefs.settings, Preferences::syncPresetsKey).size(), 2u);
    EXPECT_EQ(prefs.notifications, 0);

    shown<QToolButton>(sync, "deletePreset")[0]->click();  // no answer queued: yes
    EXPECT_EQ(Presets::names(Presets::load<SyncPreset>(*prefs.settings, Preferences::syncPresetsKey)), std::vector<std::string>{"Music"});
    EXPECT_EQ(prefs.notifications, 1);
    // The row must go as well as the stored preset.
    EXPECT_EQ(shown<QLineEdit>(sync, "presetName").size(), 1);
}

TEST_F(SettingsViewTest, TheDeleteQuestionShowsANameAsFileNamesAreShown) {
    const std::string longName = "Start-" + std::string(306, 'x') + "-End.txt";  // 320 characters
    Presets::save(*prefs.settings, std::vector<RenamePreset>{renamePreset(longName), renamePreset("\u202Eexe.live")},
                  Preferences::renamePresetsKey);
    SettingsModel model(prefs.settings);
    // Dialogs without automation puts up a real message box, whose size and text can then be
    // examined.
    SettingsView view(&model, Dialogs());
    view.show();
    auto* rename = view.findChild<PresetList*>(QStringLiteral("renamePresets"));
    // The shortened name keeps 30 characters at the start (6 + 24) and 29 at the end (21 + 8).
    // With the ellipsis that makes 60, and the extension stays readable.
    const std::string shortened = "Start-" + std::string(24, 'x') + "…" + std::string(21, 'x') + "-End.txt";
    // The second name is short enough to stay whole; only its direction override is replaced by a
    // code.
    for (const auto& [row, name] : {std::pair{0, shortened}, std::pair{1, std::string("‹U+202E›exe.live")}}) {
        shown<QToolButton>(rename, "deletePreset")[row]->click();
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        EXPECT_LT(box->sizeHint().width(), 700);  // the question keeps a dialog's size
        // Answering Cancel keeps both presets, so row 1 is still the second name on the next pass.
        QString text = test::answerAlert(QStringLiteral("Cancel")).text;
        text.remove(QChar(0x200E));  // the mark that sets the line's direction
        EXPECT_EQ(text.toStdString(), "Delete the preset “" + name + "”?");
    }
    // Shortening and codes belong to the question only; the stored names keep their full length
    // and their characters.
    EXPECT_EQ(storedRenameNames(*prefs.settings), (std::vector<std::string>{longName, "\u202Eexe.live"}));
}

// A name holding a direction override or a line break shows its codes, as a file name does,
// instead of turning the field's text around; left untyped, the stored name keeps its bytes.
TEST_F(SettingsViewTest, PresetNamesShowTheirControlCharactersAsCodes) {
    Presets::save(*prefs.settings, std::vector<RenamePreset>{renamePreset("\u202Eexe.live"), renamePreset("two\nlines")},
                  Preferences::renamePresetsKey);
    Presets::save(*prefs.settings, std::vector<SyncPreset>{syncPreset("\u202Ecod.fdp")}, Preferences::syncPresetsKey);
    SettingsModel model(prefs.settings);
    SettingsView view(&model, Dialogs());
    view.show();
    const std::vector<std::pair<const char*, std::vector<QString>>> lists{
        {"renamePresets", {QString::fromUtf8("‹U+202E›exe.live"), QString::fromUtf8("two‹U+000A›lines")}},
        {"syncPresets", {QString::fromUtf8("‹U+202E›cod.fdp")}},
    };
    for (const auto& [list, names] : lists) {
        auto fields = shown<QLineEdit>(view.findChild<PresetList*>(QString::fromLatin1(list)), "presetName");
        // Stops on a wrong count, because the loop below indexes names by field position.
        ASSERT_EQ(fields.size(), static_cast<qsizetype>(names.size())) << list;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(fields[i]->text(), names[static_cast<std::size_t>(i)]) << list;
            // Focus comes and goes and editing ends without textEdited. If the field's text were
            // stored at that point, the visible code ‹U+202E› would replace the real character in
            // the name.
            fields[i]->setFocus();
            fields[i]->clearFocus();
            Q_EMIT fields[i]->editingFinished();
        }
    }
    EXPECT_EQ(storedRenameNames(*prefs.settings), (std::vector<std::string>{"\u202Eexe.live", "two\nlines"}));
    EXPECT_EQ(Presets::names(Presets::load<SyncPreset>(*prefs.settings, Preferences::syncPresetsKey)), std::vector<std::string>{"\u202Ecod.fdp"});
}

TEST_F(SettingsViewTest, TogglesStoreTheirKeyAndShowChangesMadeElsewhere) {
    SettingsModel model(prefs.settings);
    SettingsView view(&model);
    auto* hidden = view.findChild<QCheckBox*>(QString::fromLatin1(Preferences::showHiddenFilesKey));
    auto* foldersFirst = view.findChild<QCheckBox*>(QString::fromLatin1(Preferences::directoriesFirstKey));
    EXPECT_FALSE(hidden->isChecked());
    EXPECT_TRUE(foldersFirst->isChecked());  // the registered default

    // The flag is a bool, so the comparison below only tells that it ended on the other value; the
    // notification count shows that there was a single change.
    bool refresh = model.refresh();
    hidden->click();
    EXPECT_TRUE(prefs.settings->store().boolValue(Preferences::showHiddenFilesKey));
    EXPECT_EQ(prefs.notifications, 1);
    EXPECT_NE(model.refresh(), refresh);
    EXPECT_TRUE(hidden->isChecked());

    // This goes through the settings and not through the checkbox, so the box can only follow by
    // way of the change notification.
    prefs.settings->setDirectoriesFirst(false);  // as the menu command does
    EXPECT_FALSE(foldersFirst->isChecked());
}

TEST_F(SettingsViewTest, AskTurnsOnAtOnceBesideWhatItSends) {
    DialogAutomation automation;
    SettingsModel model(prefs.settings);
    SettingsView view(&model, Dialogs(&automation));
    auto* ask = view.findChild<QCheckBox*>(QString::fromLatin1(Preferences::askEnabledKey));
    EXPECT_FALSE(ask->isChecked());
    // The disclosure must be visible while the switch is still off, since turning it on asks
    // nothing.
    EXPECT_NE(shownLabel(&view, askDisclosure()), nullptr);  // the text under the switch

    ask->click();
    EXPECT_TRUE(prefs.settings->store().boolValue(Preferences::askEnabledKey));
    EXPECT_TRUE(ask->isChecked());
    EXPECT_EQ(prefs.notifications, 1);
    EXPECT_TRUE(automation.alerts.empty());  // no question on the way
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    ask->click();
    EXPECT_FALSE(prefs.settings->store().boolValue(Preferences::askEnabledKey));
}

TEST_F(SettingsViewTest, ClearRemovesTheEditorAndLeavesTheToggle) {
    prefs.settings->setExternalEditor(Path("/usr/bin/gedit"));
    // The toggle is stored separately from the editor's path, so clearing the path must not touch
    // it.
    prefs.settings->store().setValue(Preferences::useExternalEditorKey, true);
    SettingsModel model(prefs.settings);
    // The name shown is the last part of the path.
    EXPECT_EQ(model.editorName(), std::optional<std::string>("gedit"));
    SettingsView view(&model);
    auto* clear = view.findChild<QPushButton*>(QStringLiteral("clearEditor"));
    EXPECT_TRUE(clear->isVisibleTo(&view));

    prefs.notifications = 0;
    clear->click();
    EXPECT_FALSE(prefs.settings->externalEditor());
    EXPECT_EQ(prefs.notifications, 1);
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("editorName"))->text(), QStringLiteral("None chosen"));
    // With no editor left to clear, the button hides itself.
    EXPECT_FALSE(clear->isVisibleTo(&view));
    EXPECT_TRUE(prefs.settings->store().boolValue(Preferences::useExternalEditorKey));
}

TEST_F(SettingsViewTest, APresetSavedElsewhereShowsAtOnce) {
    SettingsModel model(prefs.settings);
    SettingsView view(&model);
    // Saved after the view was built and straight into the settings, so the row can only appear if
    // the open view reacts to the change.
    Presets::save(*prefs.settings, std::vector<RenamePreset>{renamePreset("From the rename window")}, Preferences::renamePresetsKey);
    ASSERT_EQ(model.renamePresets().size(), 1u);
    auto fields = shown<QLineEdit>(view.findChild<PresetList*>(QStringLiteral("renamePresets")), "presetName");
    ASSERT_EQ(fields.size(), 1);
    EXPECT_EQ(fields[0]->text(), QStringLiteral("From the rename window"));
}

TEST_F(SettingsViewTest, OneWindowHiddenWhenClosedKeepsItsModel) {
    // Closing hides the window instead of destroying it. The window and model pointers are taken
    // before the first close and compared after the next show; a rebuilt window would also lose
    // whatever the model holds.
    SettingsWindow settingsWindow(prefs.settings);
    settingsWindow.show();
    QWidget* first = settingsWindow.window();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Varomel Settings"));
    SettingsModel* model = settingsWindow.view()->model();
    first->close();
    settingsWindow.show();
    EXPECT_EQ(settingsWindow.window(), first);
    EXPECT_EQ(settingsWindow.view()->model(), model);
    EXPECT_TRUE(first->isVisible());
    first->close();
    // Escape and Ctrl+W close it too.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        // The key of the previous pass closed the window, so each pass opens it again.
        settingsWindow.show();
        first->activateWindow();
        // Shortcuts reach only the active window, and activation may arrive late, so the test
        // waits for it before sending the key.
        ASSERT_TRUE(QTest::qWaitForWindowActive(first));
        QTest::keySequence(first, key);
        EXPECT_FALSE(first->isVisible()) << key.toString().toStdString();
    }
}

TEST_F(SettingsViewTest, TheWindowNeverGetsNarrowerThanItsForm) {
    SettingsWindow settingsWindow(prefs.settings);
    settingsWindow.show();
    QWidget* window = settingsWindow.window();
    ASSERT_NE(window, nullptr);
    // Asks for less width than the form needs; the window has to stop at its minimum. Events are
    // then processed so that the layout has settled before anything is measured.
    window->resize(200, 150);
    QApplication::processEvents();
    // Every control of the form is still whole within the window's width; the height scrolls.
    EXPECT_GE(window->width(), settingsWindow.view()->width());
    for (auto* combo : settingsWindow.view()->findChildren<QComboBox*>()) {
        // The right edge of each box is converted to window coordinates, since its own position is
        // relative to its parent. Past the window's width, it would be cut off.
        const QPoint right = combo->mapTo(window, QPoint(combo->width(), 0));
        EXPECT_LE(right.x(), window->width()) << combo->objectName().toStdString();
    }
    window->close();
}

TEST_F(SettingsViewTest, TheSectionsAndTheirControlsFollowADarkPaletteChosenLater) {
    SettingsModel model(prefs.settings);
    SettingsView view(&model);
    view.show();
    QApplication::processEvents();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    // The palette changes only after the view has been shown, so a section that copied its colors
    // when it was built would keep the old ones and fail below.
    view.setPalette(dark);
    QApplication::processEvents();
    auto* hidden = view.findChild<QCheckBox*>(QString::fromLatin1(Preferences::showHiddenFilesKey));
    ASSERT_TRUE(hidden);
    // The checkbox and the widget around it are both checked, as either could have a palette of
    // its own that blocks inheritance. The cast gives both list elements one type, which the
    // braced list needs.
    for (QWidget* w : {static_cast<QWidget*>(hidden), hidden->parentWidget()})
        for (auto role : {QPalette::Window, QPalette::Base, QPalette::WindowText})
            EXPECT_EQ(w->palette().color(role), dark.color(role)) << w->metaObject()->className() << " role " << role;
}
