/*
 * Checks the menu bar as built, as filled on opening, and as validated by the router. The fixture
 * splits the commands between the real application handler and a fake controller with fixed
 * states, so the text, keys, check marks and enabled states of the items are predictable. Menus
 * fill on aboutToShow, which the tests emit by hand where they need the filled contents. Other
 * tests look for clashing keys, press favourites' keys, and check in each interface language that
 * mnemonics are distinct and stay put.
 */
#include "app/commands/CommandActions.h"
#include "app/commands/CommandRouter.h"
#include "app/commands/Commands.h"
#include "app/commands/MenuFillers.h"
#include "app/kit/Mnemonics.h"
#include "app/shell/ApplicationCommands.h"
#include "app/shell/MainMenu.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"
#include "core/settings/Presets.h"
#include "core/settings/RenamePreset.h"
#include "core/settings/SettingsStore.h"
#include "support/Files.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMainWindow>
#include <QMenuBar>
#include <QSet>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

using namespace varomel;
using namespace varomel::app;

namespace {

// Stands in for the main window's controller: it answers every command the application leaves
// to it, a few with known states.
struct FakeController : CommandHandler {
    // Has to be set before the router asks anything, since handlesCommand goes through it. SetUp
    // does so before registering the controller.
    const CommandHandler* application = nullptr;
    // The exact opposite of the application's answer, so every id belongs to one of the two
    // handlers and never to both.
    bool handlesCommand(const QString& id) const override { return !application->handlesCommand(id); }
    void performCommand(const QString&, const CommandSender&) override {}
    // Ids not named here get a default CommandState. The named ones give the dump something to
    // show: ticked and unticked sort orders, a disabled item, and a title that comes from
    // validation.
    CommandState validateCommand(const QString& id, const CommandSender& sender) const override {
        CommandState s;
        if (id == Commands::toggleHiddenFiles) s.checked = true;
        if (id == Commands::sortBySize) s.checked = true;
        if (id == Commands::sortByName) s.checked = false;
        if (id == Commands::moveToTrash) s.enabled = false;  // nothing selected
        // Items sharing this id differ by tag, so only one of them may end up enabled. This shows
        // that the tag reaches validation.
        if (id == Commands::performFindPanelAction) s.enabled = sender.tag == 1;
        if (id == Commands::toggleFunctionKeyBar) s.title = QStringLiteral("Show Function Key Bar");
        return s;
    }
};

// Writes one line per item, indented by two spaces a level, in the form "Title  [keys]  (marks)".
// The menu is validated first because titles, check marks and enabled states are read from the
// actions afterwards.
void dump(const CommandRouter& router, QMenu* menu, int depth, std::ostringstream& out) {
    router.validateMenu(menu);
    for (QAction* a : menu->actions()) {
        out << std::string(static_cast<size_t>(depth) * 2, ' ');
        if (a->isSeparator()) {
            out << "---\n";
            continue;
        }
        out << a->text().toStdString();
        if (!a->shortcuts().isEmpty()) {
            out << "  [";
            // The portable form doesn't change with language or platform, so the golden file fits
            // everywhere.
            for (int i = 0; i < a->shortcuts().size(); ++i)
                out << (i ? ", " : "") << a->shortcuts()[i].toString(QKeySequence::PortableText).toStdString();
            out << "]";
        }
        if (a->shortcutContext() == Qt::WidgetShortcut) out << "  (in the panes)";
        if (!a->isEnabled()) out << "  (disabled)";
        if (a->isCheckable() && a->isChecked()) out << "  (checked)";
        out << "\n";
        if (a->menu()) {
            // Fills the submenu before the recursive call validates and lists it. For the top
            // menus the caller emits the signal.
            Q_EMIT a->menu()->aboutToShow();
            dump(router, a->menu(), depth + 1, out);
        }
    }
}

// A file that can't be opened gives an empty string. A missing golden file therefore shows up as a
// difference and not as a pass.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct MenuFixture : ::testing::Test {
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    void SetUp() override {
        settings->registerDefaults();
        L10n::setBundle(L10n::Bundle::forLanguage("en"));
        // The text direction is a setting of the whole process, so it is fixed here in case
        // something before has changed it.
        DisplayText::setInterfaceIsRightToLeft(false);
        router.setApplicationHandler(&appCommands);
        controller.application = &appCommands;
        window.show();
        window.activateWindow();
        window.setFocus();
        // The controller is tied to this window, which is shown and activated first. The pending
        // events are then handled, so the activation can take effect before a test asks the
        // router.
        router.setWindowHandler(&window, &controller);
        QApplication::processEvents();
    }
    CommandRouter router;
    ApplicationCommands appCommands{[](FeedbackReport::Kind) {}};
    FakeController controller;
    QWidget window;
};

}  // namespace

// The whole bar is compared as one text, so a changed title, key, order or state shows up. On a
// difference the actual dump goes to the temporary folder, ready to be held against the golden
// file.
TEST_F(MenuFixture, MenuBarMatchesTheGoldenFile) {
    CommandActions actions(router);
    std::unique_ptr<QMenuBar> bar(MainMenu::build(actions, settings));
    std::ostringstream out;
    for (QAction* top : bar->actions()) {
        out << "# " << top->text().toStdString() << "\n";
        Q_EMIT top->menu()->aboutToShow();
        dump(router, top->menu(), 1, out);
    }
    auto golden = readFile((test::sourceRoot() / "tests/app/shell/menubar.golden.txt").string());
    if (golden != out.str()) {
        std::ofstream(std::string(::testing::TempDir()) + "/menubar.actual.txt") << out.str();
        ADD_FAILURE() << "menu bar differs; the actual dump is in " << ::testing::TempDir() << "menubar.actual.txt\n"
                      << out.str();
    }
}

// Maps each key to the first command seen with it; emplace leaves that entry alone when the key
// turns up again, and the two commands are then compared. The menus are walked as built, without
// being opened.
TEST_F(MenuFixture, NoTwoItemsShareAKey) {
    CommandActions actions(router);
    std::unique_ptr<QMenuBar> bar(MainMenu::build(actions, settings));
    std::map<QString, QString> owner;
    std::function<void(QMenu*)> walk = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
            if (a->menu()) walk(a->menu());
            for (const auto& key : a->shortcuts()) {
                auto [it, inserted] = owner.emplace(key.toString(), a->property("command").toString());
                // One command may stand in two menus (New Folder, Move to Trash) under two keys,
                // never one key for two commands.
                if (!inserted) {
                    EXPECT_EQ(it->second, a->property("command").toString()) << key.toString().toStdString();
                }
            }
        }
    };
    for (QAction* top : bar->actions()) walk(top->menu());
    // Makes sure the walk really met the menus, since with no keys at all nothing could clash.
    EXPECT_GT(owner.size(), 60u);
}

TEST_F(MenuFixture, FavoritesAndRecentsFillThemselvesWhenOpened) {
    QMenu favorites;
    FavoritesMenu::fill(router, &favorites, *settings, true);
    // Without favourites the first of the three actions is a disabled placeholder and the last
    // adds the current folder.
    ASSERT_EQ(favorites.actions().size(), 3);
    EXPECT_EQ(favorites.actions()[0]->text(), QStringLiteral("No Favorites"));
    EXPECT_FALSE(favorites.actions()[0]->isEnabled());
    EXPECT_EQ(favorites.actions()[2]->text(), QStringLiteral("Add Current Folder to Favorites"));

    std::vector<std::filesystem::path> folders = {"/a/Photos", "/b/Photos", "/c/Music & Films", "/d/bad\nname"};
    // Four named folders and seven more make eleven, two beyond the nine that can have a digit
    // key.
    for (int i = 0; i < 7; ++i) folders.push_back("/e/f" + std::to_string(i));
    settings->setFavorites(folders);
    FavoritesMenu::fill(router, &favorites, *settings, true);
    auto items = favorites.actions();
    // Eleven folders and three further actions, the last of them the Remove submenu. The menu had
    // three actions from the first fill, so 14 and not 17 shows that filling replaces the old
    // contents.
    ASSERT_EQ(items.size(), 11 + 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("/a/Photos"));  // same name twice: full paths
    EXPECT_EQ(items[1]->text(), QStringLiteral("/b/Photos"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("Music && Films"));  // "&" is not a mnemonic
    EXPECT_EQ(items[3]->text(), QString::fromUtf8("bad‹U+000A›name"));
    for (int i = 0; i < 11; ++i) {
        // Indices 0 to 8 carry Ctrl+1 to Ctrl+9; indices 9 and 10 are listed without a key.
        if (i < 9) {
            EXPECT_EQ(items[i]->shortcut(), QKeySequence(QStringLiteral("Ctrl+%1").arg(i + 1))) << i;
        } else {
            EXPECT_TRUE(items[i]->shortcut().isEmpty()) << i;
        }
        EXPECT_EQ(locationOf(items[i]), folders[static_cast<size_t>(i)]);
    }
    router.validateMenu(&favorites);
    EXPECT_EQ(items[1]->toolTip(), QStringLiteral("/b/Photos"));  // validation keeps the item's own tooltip
    EXPECT_EQ(items[12]->toolTip(), QStringLiteral("Add Current Folder to Favorites (Ctrl+B)"));
    QMenu* remove = items.last()->menu();
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->actions().size(), 11);

    QMenu recents;
    RecentsMenu::fill(router, &recents, *settings);
    ASSERT_EQ(recents.actions().size(), 1);
    EXPECT_EQ(recents.actions()[0]->text(), QStringLiteral("No Recent Locations"));
    settings->addRecent("/tmp");
    RecentsMenu::fill(router, &recents, *settings);
    // Still one action: the folder has taken the place of the placeholder, and its title is the
    // last part of the path.
    ASSERT_EQ(recents.actions().size(), 1);
    EXPECT_EQ(recents.actions()[0]->text(), QStringLiteral("tmp"));

    QMenu presets;
    PresetsMenu::fill(router, &presets, *settings, false);
    // The placeholder stands first, and the last action opens the settings.
    ASSERT_EQ(presets.actions().size(), 3);
    EXPECT_EQ(presets.actions()[0]->text(), QStringLiteral("Save one from Sync Folders"));
    EXPECT_EQ(presets.actions()[2]->property("command").toString(), Commands::showSettings);
}

TEST_F(MenuFixture, PresetNamesShowAsFileNamesDoCodesVisibleAndShortenedInTheMiddle) {
    const std::string longName = "Start-" + std::string(306, 'x') + "-End.txt";  // 320 characters
    Presets::save(*settings, std::vector<RenamePreset>{{Uuid::random(), longName, {}}, {Uuid::random(), "\u202Eexe.live", {}}},
                  Preferences::renamePresetsKey);
    QMenu presets;
    PresetsMenu::fill(router, &presets, *settings, true);
    // Two presets and the two actions that follow them.
    ASSERT_EQ(presets.actions().size(), 4);
    // The 320 characters come down to 60: 30 from the start ("Start-" and 24 x), the ellipsis, and
    // 29 from the end (21 x and "-End.txt"). The file extension therefore stays in sight.
    EXPECT_EQ(presets.actions()[0]->text().toStdString(), "Start-" + std::string(24, 'x') + "…" + std::string(21, 'x') + "-End.txt");
    EXPECT_EQ(presets.actions()[1]->text().toStdString(), "‹U+202E›exe.live");  // the override shown, not obeyed
    EXPECT_LT(presets.sizeHint().width(), 600);
}

TEST_F(MenuFixture, FavoriteKeysWorkBeforeTheMenuWasEverOpened) {
    // Accepts just the two commands under test and notes each as the id, a space and the location
    // carried by the sender. The ids end in a colon, and adding a favourite carries no location,
    // hence the entry "addToFavorites: " with nothing after the space.
    struct Recorder : CommandHandler {
        bool handlesCommand(const QString& id) const override {
            return id == Commands::openLocation || id == Commands::addToFavorites;
        }
        void performCommand(const QString& id, const CommandSender& sender) override {
            done.push_back(id.toStdString() + " " + sender.object.toByteArray().toStdString());
        }
        std::vector<std::string> done;
    } recorder;
    settings->setFavorites({"/a/One", "/b/Two"});
    QMainWindow main;
    CommandActions actions(router, &main);
    // The main window takes ownership of the bar, so no unique_ptr holds it as in the other tests.
    main.setMenuBar(MainMenu::build(actions, settings));
    router.setWindowHandler(&main, &recorder);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));

    // No aboutToShow is emitted in this test, so the key works only if the favourite's action
    // already exists with its shortcut.
    QTest::keyClick(&main, Qt::Key_2, Qt::ControlModifier);
    QTest::keyClick(&main, Qt::Key_B, Qt::ControlModifier);
    // A favourite added later has its key at once too.
    settings->setFavorites({"/a/One", "/b/Two", "/c/Three"});
    QTest::keyClick(&main, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(recorder.done, (std::vector<std::string>{"openLocation: /b/Two", "addToFavorites: ", "openLocation: /c/Three"}));
}

// An item added to a menu takes a letter still free there: in every language, every other title
// and item keeps the letter users learned, even where the new one would have wanted it ("Invert"
// before "Invert Selection" in Edit).
TEST_F(MenuFixture, AnAddedItemMovesNoOtherMnemonic) {
    // The texts keep their "&", so a mnemonic that moved to another letter makes the lists differ
    // even though the words are the same.
    auto texts = [](const QList<QAction*>& items) {
        std::vector<std::string> out;
        for (QAction* a : items) out.push_back(a->text().toStdString());
        return out;
    };
    // Added in front of the others, wanting the letter of the item whose first word it copies.
    auto again = [](const QAction* copied) {
        return Mnemonics::plain(copied->text()).section(u' ', 0, 0) + QStringLiteral(" Again");
    };
    for (const auto& language : L10n::interfaceLanguages()) {
        SCOPED_TRACE(language);
        L10n::setBundle(L10n::Bundle::forLanguage(language));
        CommandActions actions(router);  // titles in this language
        std::unique_ptr<QMenuBar> bar(MainMenu::build(actions, settings));
        // All menus are gathered before any is changed, and each is then tested by itself,
        // submenus included.
        std::vector<QMenu*> menus;
        std::function<void(QMenu*)> collect = [&](QMenu* menu) {
            Q_EMIT menu->aboutToShow();  // filled and validated, as when opened
            menus.push_back(menu);
            for (QAction* a : menu->actions())
                if (a->menu()) collect(a->menu());
        };
        for (QAction* top : bar->actions()) collect(top->menu());
        for (QMenu* menu : menus) {
            const auto before = texts(menu->actions());
            // A copy of the list, since the menu's own one changes with each item put in and taken
            // out.
            const QList<QAction*> items = menu->actions();
            for (QAction* copied : items) {
                if (copied->isSeparator()) continue;
                auto* added = new QAction(again(copied), menu);
                menu->insertAction(menu->actions().front(), added);
                Mnemonics::assign(menu);
                auto after = texts(menu->actions());
                // The added item stands in front, so dropping the first text leaves the old items
                // in their old order.
                after.erase(after.begin());
                EXPECT_EQ(after, before) << "after " << added->text().toStdString();
                // Deleting the action also removes it from the menu. Assigning once more brings
                // the menu back to its starting state, so each round is compared with the same
                // `before`.
                delete added;
                Mnemonics::assign(menu);
            }
        }
        const auto before = texts(bar->actions());
        const QList<QAction*> titles = bar->actions();
        for (QAction* copied : titles) {
            auto* menu = new QMenu(again(copied), bar.get());
            // Goes in at index 1, behind the first title, which is passed to Mnemonics::assign on
            // its own. The text erased below is at the same index.
            QAction* added = bar->insertMenu(bar->actions()[1], menu);
            Mnemonics::assign(bar.get(), bar->actions().front());
            auto after = texts(bar->actions());
            after.erase(after.begin() + 1);
            EXPECT_EQ(after, before) << "after " << added->text().toStdString();
            bar->removeAction(added);
            // The action in the bar belongs to the menu and goes with it, so it is not deleted
            // separately.
            delete menu;
            Mnemonics::assign(bar.get(), bar->actions().front());
        }
    }
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}

TEST_F(MenuFixture, EveryTitleAndItemHasItsOwnMnemonicInEveryLanguage) {
    // Gives the menus that fill from stored lists real entries, so that these are checked too and
    // not just placeholders.
    settings->setFavorites({"/a/One", "/b/Two"});
    settings->addRecent("/tmp");
    for (const auto& language : L10n::interfaceLanguages()) {
        L10n::setBundle(L10n::Bundle::forLanguage(language));
        CommandActions actions(router);  // titles in this language
        std::unique_ptr<QMenuBar> bar(MainMenu::build(actions, settings));
        std::function<void(const QString&, const QList<QAction*>&)> check = [&](const QString& where,
                                                                               const QList<QAction*>& items) {
            // Letters need to be distinct only within one menu. The recursive call for a submenu
            // starts with a set of its own.
            QSet<QChar> letters;
            QList<QString> unmarked;
            for (QAction* a : items) {
                if (a->isSeparator() || !a->isVisible() || a->text().isEmpty()) continue;
                const QString text = a->text();
                int marks = 0, at = -1;
                for (int i = 0; i < text.size(); ++i) {
                    if (text[i] != u'&') continue;
                    // A doubled "&" is a literal ampersand, so both are skipped. In "Save &&
                    // E&xit" only the last one counts, which gives one mark with `at` on the "x"
                    // at index 10.
                    if (i + 1 < text.size() && text[i + 1] == u'&') {
                        ++i;
                        continue;
                    }
                    ++marks;
                    at = i + 1;
                }
                // An Arabic title may go without, where every letter of it that could carry the
                // mark without breaking the letters' joining is another item's.
                if (marks == 0 && language == "ar") unmarked << Mnemonics::plain(text);
                else EXPECT_EQ(marks, 1) << language << " " << where.toStdString() << ": " << text.toStdString();
                if (marks == 1 && at < text.size()) {
                    EXPECT_TRUE(text[at].isLetterOrNumber()) << language << ": " << text.toStdString();
                    // Compared in folded case, because a mnemonic answers to its letter in either
                    // case.
                    EXPECT_FALSE(letters.contains(text[at].toCaseFolded()))
                        << language << " " << where.toStdString() << ": " << text.toStdString() << " shares its letter";
                    letters.insert(text[at].toCaseFolded());
                }
                if (QMenu* sub = a->menu()) {
                    Q_EMIT sub->aboutToShow();  // the menus filled on opening, and their validation
                    check(Mnemonics::plain(text), sub->actions());
                }
            }
            // Runs after the loop because the set is complete only then: the letter an unmarked
            // title lacks may belong to an item further down. A letter for which positionOf gives
            // a negative value can't carry the mark and is no candidate.
            for (const QString& title : unmarked) {
                for (const QChar c : title) {
                    if (!c.isLetterOrNumber() || Mnemonics::positionOf(title, c) < 0) continue;
                    EXPECT_TRUE(letters.contains(c.toCaseFolded()))
                        << where.toStdString() << ": " << title.toStdString() << " could have " << QString(c).toStdString();
                }
            }
        };
        check(QStringLiteral("menu bar"), bar->actions());
        if (language == "en") {
            EXPECT_EQ(bar->actions()[1]->text(), QStringLiteral("&File"));  // Alt+F opens File
        }
        if (language == "de") {
            EXPECT_EQ(bar->actions()[1]->text(), QStringLiteral("&Datei"));
        }
    }
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}

