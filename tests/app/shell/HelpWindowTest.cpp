/*
 * Checks the keyboard shortcuts window: its single instance, its search, and how its key caps are
 * drawn. Most tests set a query or a look on the model or view and then read back row counts,
 * geometry or colours from the live widgets. There is no fixture, so language, Qt translations and
 * application palette are shared by the whole process, and a test that switches them away from the
 * usual puts them back.
 */
#include "app/commands/ShortcutGuide.h"
#include "app/shell/HelpWindow.h"
#include "app/shell/QtTranslations.h"
#include "core/localization/L10n.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace varomel;
using namespace varomel::app;

namespace {
// Adds up the shortcuts of the sections the guide returns for a query. The tests use it as the
// expected count, so they keep holding when the catalogue grows.
int catalogRows(const std::string& query) {
    int n = 0;
    for (const auto& s : ShortcutGuide::filtered(query)) n += static_cast<int>(s.shortcuts.size());
    return n;
}
}  // namespace

// Closing must only hide the window: the same widget has to come back, with the query still in
// both the search field and the list.
TEST(HelpWindow, OneWindowThatKeepsItsQueryWhenClosedAndShownAgain) {
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
    HelpWindow help;
    help.show();
    QWidget* first = help.window();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Keyboard Shortcuts"));
    help.show();
    EXPECT_EQ(help.window(), first);

    // The cast is unchecked and relies on HelpWindow's window being a ShortcutsView.
    auto* view = static_cast<ShortcutsView*>(first);
    EXPECT_EQ(view->shownRowCount(), catalogRows(""));
    EXPECT_FALSE(view->clearButtonVisible());

    help.model().setQuery(QStringLiteral("trash"));
    // Two is the number of matches among the English titles, which is why the language is set
    // first.
    EXPECT_EQ(view->shownRowCount(), 2);
    EXPECT_TRUE(view->clearButtonVisible());
    first->close();
    help.show();
    EXPECT_EQ(help.window(), first);
    EXPECT_EQ(first->findChild<QLineEdit*>()->text(), QStringLiteral("trash"));
    EXPECT_EQ(view->shownRowCount(), 2);

    // Only spaces: everything is listed, yet there is something to clear.
    help.model().setQuery(QStringLiteral("   "));
    EXPECT_EQ(view->shownRowCount(), catalogRows(""));
    EXPECT_TRUE(view->clearButtonVisible());

    help.model().setQuery(QStringLiteral(" zzz "));
    // The value -1 stands for the no-match message shown in place of the list, and so differs from
    // any count of rows.
    EXPECT_EQ(view->shownRowCount(), -1);
    // isVisibleTo asks whether the label would show along with the window, so a hidden label that
    // happens to hold the text doesn't count. The message must repeat the query with its outer
    // spaces.
    bool found = false;
    for (auto* label : first->findChildren<QLabel*>())
        found = found || (label->isVisibleTo(first) && label->text() == QString::fromUtf8("No shortcuts match “ zzz ”."));
    EXPECT_TRUE(found);

    // Asks for less than the minimum; the window has to stop at 460 by 320, the smaller of the two
    // sizes the key cap test measures at.
    first->resize(100, 100);
    EXPECT_GE(first->width(), 460);
    EXPECT_GE(first->height(), 320);
    help.model().setQuery(QString());
}

// The text is typed into the field here, not set on the model, so the way from the keyboard to the
// list is covered as well. Escape acts by the state of the field: with text it clears, empty it
// closes.
TEST(HelpWindow, EscapeClearsTheSearchThenCloses) {
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
    HelpWindow help;
    help.show();
    QWidget* window = help.window();
    auto* field = window->findChild<QLineEdit*>();
    QTest::keyClicks(field, "trash");
    EXPECT_EQ(static_cast<ShortcutsView*>(window)->shownRowCount(), 2);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(static_cast<ShortcutsView*>(window)->shownRowCount(), catalogRows(""));
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

TEST(HelpWindow, KeyCapsAreNeverCutInAnyLanguageOrWindowSize) {
    for (const auto& language : L10n::interfaceLanguages()) {
        L10n::setBundle(L10n::Bundle::forLanguage(language));
        // The key names come from Qt's translations and the titles from L10n, so both are switched
        // before the view is built.
        QtTranslations::install(language);  // key names as the menus show them ("Strg+Umschalt+Tab")
        ShortcutsModel model;
        ShortcutsView view(&model);
        for (QSize size : {QSize(600, 660), QSize(460, 320)}) {
            view.resize(size);
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
            // In the second round the window is already exposed and the wait returns at once.
            // Handling the pending events lets the new size reach the layout before anything is
            // measured.
            QApplication::processEvents();
            auto caps = view.findChildren<KeyCap*>();
            ASSERT_GT(caps.size(), 60) << language;
            for (KeyCap* cap : caps) {
                const QFontMetrics metrics(cap->font());
                // Padding and border count once on each side. A text 40 pixels wide with a padding
                // of 6 and a border of 1 would need 40 + 2 × 7 = 54.
                const int needed = metrics.horizontalAdvance(cap->text()) + 2 * (KeyCap::kPaddingX + KeyCap::kBorder);
                EXPECT_GE(cap->width(), needed) << language << ": " << cap->text().toStdString();
                // Nothing between the cap and the list's scrolled content clips it.
                for (QWidget* w = cap; !qobject_cast<QScrollArea*>(w->parentWidget()->parentWidget()); w = w->parentWidget()) {
                    EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()))
                        << language << " " << size.width() << ": " << cap->text().toStdString() << " cut by "
                        << w->parentWidget()->metaObject()->className();
                }
            }
        }
        view.hide();
    }
    QtTranslations::install("en");
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}

TEST(HelpWindow, KeysReadLeftToRightUnderRightToLeft) {
    // Under right to left a key such as "Ctrl+[" came out as "]+Ctrl": its cap must look the same
    // in both directions.
    for (const char* key : {"Ctrl+[", "Ctrl+,", "Ctrl+=", "Ctrl+-", "Ctrl+Shift+Tab", "Ctrl+1 \u2026 Ctrl+9"}) {
        KeyCap cap(QString::fromUtf8(key));
        // Fixed once for both pictures: images of different size are never equal, whatever they
        // show. grab draws the widget without its ever being shown.
        cap.resize(cap.sizeHint());
        cap.setLayoutDirection(Qt::LeftToRight);
        QImage leftToRight = cap.grab().toImage();
        cap.setLayoutDirection(Qt::RightToLeft);
        EXPECT_EQ(cap.grab().toImage(), leftToRight) << key;
    }
}

TEST(HelpWindow, KeyCapsAndTheirBoxesFollowAPaletteChangedWhileShown) {
    // A dark desktop theme can come either way: on the application, or on the window alone.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Mid, QColor(0x44, 0x44, 0x44));
    // Put back at the end of each round, so no later view is built with the dark palette already
    // in place.
    const QPalette original = QApplication::palette();
    for (bool wholeApplication : {false, true}) {
        ShortcutsModel model;
        ShortcutsView view(&model);
        view.resize(600, 500);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // Set only after the window is exposed, so the caps must follow a change and can't merely
        // have been built with the right colours.
        if (wholeApplication) QApplication::setPalette(dark);
        else view.setPalette(dark);
        QApplication::processEvents();
        const auto caps = view.findChildren<KeyCap*>();
        ASSERT_FALSE(caps.isEmpty());
        for (KeyCap* cap : caps) {
            for (auto role : {QPalette::Window, QPalette::WindowText, QPalette::Mid, QPalette::Base})
                EXPECT_EQ(cap->palette().color(role), dark.color(role))
                    << wholeApplication << " " << cap->text().toStdString() << " role " << role;
        }
        QApplication::setPalette(original);
    }
}

TEST(HelpWindow, RowSeparatorsAreInsetOnTheLeadingSide) {
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        ShortcutsModel model;
        ShortcutsView view(&model);
        view.setLayoutDirection(direction);
        view.resize(600, 500);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        int separators = 0;
        for (auto* line : view.findChildren<QFrame*>()) {
            // QLabel and QScrollArea are frames too, so the shape and the name of the parent pick
            // out the separators.
            if (line->frameShape() != QFrame::HLine || line->parentWidget()->objectName() != "sectionBox") continue;
            ++separators;
            const QRect box = line->parentWidget()->rect();
            // Measures the gap on the side where reading starts. In a box 500 wide, a line from 16
            // to 499 has 16 leading and 0 trailing from left to right; mirrored, it runs from 0 to
            // 483 and gives the same pair.
            const int leading = direction == Qt::LeftToRight ? line->x() : box.right() - line->geometry().right();
            const int trailing = direction == Qt::LeftToRight ? box.right() - line->geometry().right() : line->x();
            EXPECT_GT(leading, trailing) << (direction == Qt::LeftToRight ? "ltr" : "rtl");
        }
        EXPECT_GT(separators, 0);
    }
}
