/*
 * Checks the bar of function keys: order, widths, enabled state, clicks and how titles are laid
 * out. The earlier tests drive the bar inside a full window, where it follows the selection, an
 * open prompt and the active window; the later ones build a button or a bar alone and read its
 * computed geometry. Changes of enabled state are waited for, since they may arrive only as events
 * are processed. Language and font belong to the whole application, so the tests that change them
 * set them back at the end.
 */
#include "WindowTestSupport.h"

#include "app/commands/CommandActions.h"
#include "app/commands/CommandRouter.h"
#include "app/kit/Dialogs.h"
#include "app/window/FunctionKeyBar.h"
#include "app/window/MainToolbar.h"
#include "core/localization/L10n.h"

#include <QAction>
#include <QDialog>
#include <QFontMetricsF>
#include <QLineEdit>

using namespace varomel;
using namespace varomel::test;

namespace {

class FunctionKeyBarTest : public WindowTest {
protected:
    // Finds a button by the text on its cap. A cap the bar lacks is recorded as a failure and
    // gives null.
    app::FunctionKeyButton* key(const char* cap) {
        for (auto* button : controller->functionKeyBar()->buttons())
            if (button->key().key == QLatin1String(cap)) return button;
        ADD_FAILURE() << "no key " << cap;
        return nullptr;
    }
    // Sorts a copy by x position, so the result is the order seen on screen whatever order the bar
    // keeps its buttons in.
    std::vector<std::string> keysFromLeft() {
        auto buttons = controller->functionKeyBar()->buttons();
        std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        std::vector<std::string> caps;
        for (auto* button : buttons) caps.push_back(button->key().key.toStdString());
        return caps;
    }
    // True only when each named key is in the asked state. With on false this means all are off,
    // not merely that some are.
    bool enabled(std::initializer_list<const char*> caps, bool on) {
        for (const char* cap : caps)
            if (key(cap)->isEnabled() != on) return false;
        return true;
    }
};

TEST_F(FunctionKeyBarTest, EightKeysOfEqualWidthFromTheLeadingEdge) {
    for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // The old window goes before one with the other direction is made, so the checks after the
        // loop see the right-to-left one.
        controller.reset();
        make(direction);
        show(dir.path(), dir.path());
        const std::vector<std::string> ltr{"F1", "F3", "F4", "F5", "F6", "F7", "F8", "F10"};
        EXPECT_EQ(keysFromLeft(), direction == Qt::LeftToRight ? ltr : std::vector<std::string>(ltr.rbegin(), ltr.rend()));
        int narrowest = INT_MAX, widest = 0;
        for (auto* button : controller->functionKeyBar()->buttons()) {
            narrowest = std::min(narrowest, button->width());
            widest = std::max(widest, button->width());
            // The cap stands before its title in reading order.
            const auto g = button->geometry();
            // The 0.01 lets cap and title touch edge to edge. Right to left, the cap lies to the
            // right of its title, so the comparison is mirrored.
            if (direction == Qt::LeftToRight) EXPECT_LT(g.badge.right(), g.title.left() + 0.01);
            else EXPECT_GT(g.badge.left(), g.title.right() - 0.01);
        }
        // A width that eight does not divide leaves spare pixels: 1003 gives five keys of 125 and
        // three of 126, hence a difference of one.
        EXPECT_LE(widest - narrowest, 1);
        EXPECT_GT(narrowest, 40);
    }
    EXPECT_EQ(key("F8")->toolTip(), "Move the selection to the Trash (F8)");
    EXPECT_EQ(key("F8")->accessibleName(), "Trash, F8");
}

TEST_F(FunctionKeyBarTest, KeysFollowTheSelectionAndAClickLeavesTheFocusInTheList) {
    dir.write("a.txt", "a");
    show(dir.path(), dir.path());
    auto* list = controller->leftPane()->tableView();
    controller->leftPane()->focusTable();
    // With nothing selected, copy, move and trash have nothing to act on, while help, new folder
    // and quit need no selection.
    selectNames(controller->leftPane(), {});
    EXPECT_TRUE(QTest::qWaitFor([&] { return enabled({"F5", "F6", "F8"}, false); }));
    EXPECT_TRUE(enabled({"F1", "F7", "F10"}, true));

    selectNames(controller->leftPane(), {"a.txt"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return enabled({"F5", "F6", "F8"}, true); }));
    EXPECT_TRUE(enabled({"F1", "F7", "F10"}, true));

    QTest::mouseClick(key("F7"), Qt::LeftButton);  // the prompt is cancelled by the empty queue
    EXPECT_EQ(automation.prompts, std::vector<std::string>{"New Folder"});
    // The list had the focus before the click, so neither the button nor the closed prompt may
    // keep it.
    EXPECT_EQ(QApplication::focusWidget(), list);

    settings->setShowFunctionKeyBar(false);
    // isHidden() tells whether the bar itself was hidden, without depending on its parents being
    // visible.
    EXPECT_TRUE(controller->functionKeyBar()->isHidden());
    settings->setShowFunctionKeyBar(true);
    EXPECT_FALSE(controller->functionKeyBar()->isHidden());
}

// While a prompt waits for its answer the window takes neither keys nor clicks: the bar greys
// with the toolbar and lights again as it was once the prompt is gone.
TEST_F(FunctionKeyBarTest, KeysGreyWithTheToolbarWhileAPromptIsUp) {
    dir.write("a.txt", "a");
    show(dir.path(), dir.path());
    controller->leftPane()->focusTable();
    selectNames(controller->leftPane(), {"a.txt"});
    const std::initializer_list<const char*> all{"F1", "F3", "F4", "F5", "F6", "F7", "F8", "F10"};
    // All eight must be lit first, or the greying below would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return enabled(all, true); }));
    QAction* copy = controller->toolbar()->actionFor("copy");
    ASSERT_TRUE(copy && copy->isEnabled());

    // The outer optional tells whether the callback ran, the inner one what it was given, so a
    // cancelled prompt differs from one still unanswered.
    std::optional<std::optional<std::string>> answer;
    app::Dialogs().askText("New Folder", "", "untitled folder", "Create", true,
                           [&](std::optional<std::string> typed) { answer = typed; }, controller->window());
    // askText returns while its dialog is still open, which lets the test find the dialog and look
    // at the bar in the meantime.
    auto* prompt = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(prompt);
    // Here F1 and F10 grey as well, unlike when another ordinary window is active.
    EXPECT_TRUE(QTest::qWaitFor([&] { return enabled(all, false) && !copy->isEnabled(); }));

    prompt->reject();
    ASSERT_TRUE(answer.has_value());
    controller->window()->activateWindow();  // as the window manager does once the prompt is gone
    EXPECT_TRUE(QTest::qWaitFor([&] { return enabled(all, true) && copy->isEnabled(); }));
}

// In another window of the application (Keyboard Shortcuts, the viewer) the window's keys reach
// none of its commands: the bar greys with the toolbar, but for the application's own keys.
TEST_F(FunctionKeyBarTest, KeysGreyWithTheToolbarWhileAnotherWindowHasTheKeyboard) {
    dir.write("a.txt", "a");
    show(dir.path(), dir.path());
    controller->leftPane()->focusTable();
    selectNames(controller->leftPane(), {"a.txt"});
    // F1 and F10 are left out because they stay lit, which is checked separately below.
    const std::initializer_list<const char*> windows{"F3", "F4", "F5", "F6", "F7", "F8"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return enabled(windows, true); }));
    QAction* copy = controller->toolbar()->actionFor("copy");

    // A plain top-level widget, not modal, so only the change of active window can grey the keys.
    QLineEdit other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    other.setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return enabled(windows, false) && !copy->isEnabled(); }));
    EXPECT_TRUE(enabled({"F1", "F10"}, true));

    // The other window stays open; activating this one is enough to light the keys again.
    controller->window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return enabled(windows, true) && copy->isEnabled(); }));
}

TEST_F(FunctionKeyBarTest, ANarrowKeyShortensItsTitleBeforeItsCap) {
    app::FunctionKeyButton button(app::FunctionKeyBar::keys()[5]);  // F7 New Folder
    button.resize(400, 25);
    const auto wide = button.geometry();
    EXPECT_GT(wide.title.width(), 20);
    // This leaves 20 beside the cap, less than the title had at full width, so the title has to
    // give way while the cap keeps its size.
    button.resize(wide.badge.width() + 20, 25);
    const auto narrow = button.geometry();
    EXPECT_EQ(narrow.badge.width(), wide.badge.width());
    EXPECT_LT(narrow.title.width(), wide.title.width());
    // Even when the title has no width left, the cap is not squeezed.
    button.resize(10, 25);
    EXPECT_EQ(button.geometry().title.width(), 0);
    EXPECT_EQ(button.geometry().badge.width(), wide.badge.width());
}

// In each of the seven languages every key shows its whole title in a window a little narrower
// than its usual 1280 points.
TEST_F(FunctionKeyBarTest, EveryLanguagesTitlesFitTheirKeys) {
    app::CommandRouter router;
    app::CommandActions actions(router);
    for (const char* language : {"en", "he", "ar", "de", "es", "fr", "ru"}) {
        // Set before the bar is built, so that its titles are made in this language.
        L10n::setBundle(L10n::Bundle::forLanguage(language));
        app::FunctionKeyBar bar(actions);
        bar.resize(1024, 26);
        bar.show();
        QApplication::processEvents();
        for (auto* button : bar.buttons()) {
            // 1024 over eight keys is 128 each, so 126 to 130 passes.
            EXPECT_NEAR(button->width(), bar.width() / 8, 2);
            const auto g = button->geometry();
            // A title may be broken over lines, as "New" and "Folder". Joined with spaces they
            // equal the full title only if nothing was cut.
            EXPECT_EQ(g.lines.join(QLatin1Char(' ')).toStdString(), button->key().title) << language << " in " << button->width() << " points";
            // Each line is measured in the font the button chose, with half a point allowed for
            // rounding.
            for (const QString& line : g.lines)
                EXPECT_LE(QFontMetricsF(g.titleFont).horizontalAdvance(line), g.title.width() + 0.5)
                    << language << ": " << button->key().title << " in " << button->width() << " points";
        }
    }
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}

// Side by side the titles read as one row: down to a window of 640 points and narrower still (a
// sidebar beside the panes), with a large font, in every language, the whole titles share one
// size and all stand beside or all under their caps.
TEST_F(FunctionKeyBarTest, TitlesShareOneSizeAndOnePlace) {
    const QFont usual = QApplication::font();
    QFont large = usual;
    large.setPointSizeF(11);
    // The larger font is in place before any bar is built, so each layout is worked out with it.
    QApplication::setFont(large);
    app::CommandRouter router;
    app::CommandActions actions(router);
    for (const char* language : {"en", "he", "ar", "de", "es", "fr", "ru"}) {
        L10n::setBundle(L10n::Bundle::forLanguage(language));
        // Shared by eight keys, these widths leave from 128 down to 60 for each.
        for (int width : {1024, 800, 640, 560, 480}) {
            app::FunctionKeyBar bar(actions);
            bar.resize(width, 26);
            bar.show();
            QApplication::processEvents();
            std::set<qreal> sizes;
            std::set<bool> under;
            for (auto* button : bar.buttons()) {
                const auto g = button->geometry();
                // Only titles shown whole count here. Shortened ones are skipped, so the set may
                // stay empty, and the check below asks for at most one size.
                if (g.lines.join(QLatin1Char(' ')).toStdString() == button->key().title) sizes.insert(g.titleFont.pointSizeF());
                // True when the title starts at or below the cap's lower edge, false when it
                // stands beside it. Every key adds its answer, so one value means they all agree.
                under.insert(g.title.top() >= g.badge.bottom());
            }
            EXPECT_LE(sizes.size(), 1u) << language << " at " << width;
            EXPECT_EQ(under.size(), 1u) << language << " at " << width;
        }
    }
    // Later tests expect English titles and the usual font.
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
    QApplication::setFont(usual);
}

}  // namespace
