#include "ToolHostFixture.h"

#include "app/commands/CommandActions.h"
#include "app/commands/CommandRouter.h"
#include "app/jobs/Jobs.h"
#include "app/kit/ElidingLabel.h"
#include "app/pane/FileListCells.h"
#include "app/tools/BatchRenameModel.h"
#include "app/tools/BatchRenamePreviewModel.h"
#include "app/tools/BatchRenameWindowController.h"
#include "app/tools/SyncModel.h"
#include "app/tools/SyncWindowController.h"
#include "app/window/FunctionKeyBar.h"
#include "core/localization/L10n.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTableView>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using namespace varomel;
using namespace varomel::app;
using varomel::test::ToolHostFixture;

namespace {

const char* const languages[] = {"en", "he", "ar", "de", "es", "fr", "ru"};

// The windows as a desktop with an 11-point font shows them, in every language.
struct LargeFont : ToolHostFixture, ::testing::Test {
    const QFont usual = QApplication::font();
    test::TempDir dir;

    LargeFont() {
        QFont large = usual;
        large.setPointSizeF(11);
        QApplication::setFont(large);
    }
    ~LargeFont() override {
        jobs->stopAll();
        QApplication::setFont(usual);
        L10n::setBundle(L10n::Bundle::forLanguage("en"));
    }

    // The texts of `window` that are cut: a label, button, switch, list or field narrower than
    // its text needs, or reaching past the window's edge. Labels that shorten a path on purpose
    // and texts that wrap are left out.
    static std::vector<std::string> cutTexts(QWidget* window) {
        std::vector<std::string> cut;
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(window) || widget->width() == 0) continue;
            QString text;
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
            else if (auto* label = qobject_cast<QLabel*>(widget)) {
                if (label->wordWrap() || qobject_cast<ElidingLabel*>(label)) continue;
                text = label->text();
            } else if (auto* box = qobject_cast<QComboBox*>(widget)) text = box->currentText();
            else if (auto* box = qobject_cast<QSpinBox*>(widget)) text = box->text();
            if (text.isEmpty()) continue;
            const QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
            if (widget->width() < widget->sizeHint().width() || !window->rect().contains(shown))
                cut.push_back(text.toStdString() + " (" + std::to_string(widget->width()) + " of " +
                              std::to_string(widget->sizeHint().width()) + " at " + std::to_string(shown.x()) + ")");
        }
        return cut;
    }

    // At the size the window opens with and at its least size.
    template <typename Check>
    static void atBothSizes(QWidget* window, Check check) {
        window->show();
        QApplication::processEvents();
        check("as opened");
        window->resize(1, 1);
        QApplication::processEvents();
        check("at its least size");
    }
};

TEST_F(LargeFont, SyncFoldersShowsEveryTextWhole) {
    const Path left = dir.mkdir("left");
    const Path right = dir.mkdir("right");
    for (const char* language : languages) {
        L10n::setBundle(L10n::Bundle::forLanguage(language));
        SyncWindowController::show(left, right, host());
        QPointer<SyncWindowController> w = SyncWindowController::current();
        ASSERT_TRUE(w);
        atBothSizes(w, [&](const char* size) {
            for (const auto& text : cutTexts(w)) ADD_FAILURE() << language << ", " << size << ": “" << text << "” is cut";
        });
        w->close();
        QApplication::processEvents();
    }
}

// New names made of a date and a word show whole, not cut inside the date.
TEST_F(LargeFont, BatchRenameShowsEveryTextAndNewNameWhole) {
    std::vector<Path> photos;
    for (const char* name : {"IMG_0001.jpg", "IMG_0002.jpg", "Team Offsite.heic"}) photos.push_back(dir.write(name, name));
    const utimbuf november{1795000000, 1795000000};
    for (const Path& photo : photos) ::utime(photo.c_str(), &november);
    BatchRenameRule rule;
    rule.nameTemplate = "[D] Workshop [C]";
    rule.counterDigits = 2;
    for (const char* language : languages) {
        L10n::setBundle(L10n::Bundle::forLanguage(language));
        QPointer<BatchRenameWindowController> w = BatchRenameWindowController::show(photos, dir.path(), host(), rule);
        ASSERT_TRUE(w);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w->model()->isPlanning() && w->model()->rows().size() == 3; }));
        auto* table = w->findChild<QTableView*>(QStringLiteral("preview"));
        auto* names = static_cast<FileCell*>(table->itemDelegateForColumn(BatchRenamePreviewModel::newName));
        atBothSizes(w, [&](const char* size) {
            for (const auto& text : cutTexts(w)) ADD_FAILURE() << language << ", " << size << ": “" << text << "” is cut";
            for (int row = 0; row < table->model()->rowCount(); ++row) {
                const QModelIndex index = table->model()->index(row, BatchRenamePreviewModel::newName);
                EXPECT_EQ(names->shownText(index, table->visualRect(index), table->fontMetrics()), index.data().toString())
                    << language << ", " << size;
            }
        });
        w->close();
        QApplication::processEvents();
    }
}

// In the main window's usual width and in ones of 800 and 640 points, every key shows its whole
// title, on one line, two beside its cap or under it; the bar grows to hold them. In the
// narrowest window a key whose one long word ("Переместить") is wider than an equal share takes
// its width from the others.
TEST_F(LargeFont, TheFunctionKeysShowTheirWholeTitles) {
    CommandRouter router;
    CommandActions actions(router);
    for (const char* language : languages)
        for (int width : {1280, 800, 640}) {
            L10n::setBundle(L10n::Bundle::forLanguage(language));
            FunctionKeyBar bar(actions);
            bar.resize(width, 26);
            bar.show();
            QApplication::processEvents();
            for (auto* button : bar.buttons()) {
                const auto g = button->geometry();
                const QString title = QString::fromStdString(button->key().title);
                EXPECT_EQ(g.lines.join(QLatin1Char(' ')), title) << language << " at " << width;
                for (const QString& line : g.lines)
                    EXPECT_LE(QFontMetricsF(g.titleFont).horizontalAdvance(line), g.title.width() + 0.5) << language << " at " << width;
                EXPECT_TRUE(QRectF(button->rect()).contains(g.title.united(g.badge))) << language << " at " << width << ": " << title.toStdString();
                EXPECT_FALSE(g.title.intersects(g.badge)) << language << " at " << width;
            }
        }
}

}  // namespace
