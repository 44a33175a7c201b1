#include "app/shell/HelpWindow.h"
#include "core/help/ShortcutCatalog.h"
#include "core/localization/L10n.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace varomel;
using namespace varomel::app;

namespace {
int catalogRows(const std::string& query) {
    int n = 0;
    for (const auto& s : ShortcutCatalog::filtered(query)) n += static_cast<int>(s.shortcuts.size());
    return n;
}
}  // namespace

TEST(HelpWindow, OneWindowThatKeepsItsQueryWhenClosedAndShownAgain) {
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
    HelpWindow::show();
    QWidget* first = HelpWindow::window();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Keyboard Shortcuts"));
    HelpWindow::show();
    EXPECT_EQ(HelpWindow::window(), first);

    auto* view = static_cast<ShortcutsView*>(first);
    EXPECT_EQ(view->shownRowCount(), catalogRows(""));
    EXPECT_FALSE(view->clearButtonVisible());

    HelpWindow::model().setQuery(QStringLiteral("trash"));
    EXPECT_EQ(view->shownRowCount(), 2);
    EXPECT_TRUE(view->clearButtonVisible());
    first->close();
    HelpWindow::show();
    EXPECT_EQ(HelpWindow::window(), first);
    EXPECT_EQ(first->findChild<QLineEdit*>()->text(), QStringLiteral("trash"));
    EXPECT_EQ(view->shownRowCount(), 2);

    // Only spaces: everything is listed, yet there is something to clear.
    HelpWindow::model().setQuery(QStringLiteral("   "));
    EXPECT_EQ(view->shownRowCount(), catalogRows(""));
    EXPECT_TRUE(view->clearButtonVisible());

    HelpWindow::model().setQuery(QStringLiteral(" zzz "));
    EXPECT_EQ(view->shownRowCount(), -1);
    bool found = false;
    for (auto* label : first->findChildren<QLabel*>())
        found = found || (label->isVisibleTo(first) && label->text() == QString::fromUtf8("No shortcuts match “ zzz ”."));
    EXPECT_TRUE(found);

    first->resize(100, 100);
    EXPECT_GE(first->width(), 460);
    EXPECT_GE(first->height(), 320);
    HelpWindow::model().setQuery(QString());
}
