#include "ToolHostFixture.h"

#include "app/jobs/Jobs.h"
#include "app/kit/AlertDialog.h"
#include "app/kit/Dialogs.h"
#include "app/kit/PlainText.h"
#include "app/settings/SettingsWindow.h"
#include "app/shell/HelpWindow.h"
#include "app/tools/BatchRenameWindowController.h"
#include "app/tools/EditorWindowController.h"
#include "app/tools/FeedbackWindowController.h"
#include "app/tools/SearchWindowController.h"
#include "app/tools/SyncWindowController.h"
#include "app/tools/ViewerWindowController.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace varomel;
using namespace varomel::app;
using varomel::test::savedFrame;
using varomel::test::ToolHostFixture;

// These run in a process of their own, on an offscreen screen of 640×480 (app.tools.WindowsFitASmallScreen):
// the screens are fixed when the application starts.

namespace {

// Every window of the application as a desktop with an 11-point font shows it, in languages of
// long words and from right to left.
struct SmallScreen : ToolHostFixture, ::testing::Test {
    const QFont usual = QApplication::font();
    test::TempDir dir;
    std::unique_ptr<HelpWindow> help;
    std::unique_ptr<SettingsWindow> settingsWindow;

    SmallScreen() {
        QFont large = usual;
        large.setPointSizeF(11);
        QApplication::setFont(large);
    }
    ~SmallScreen() override {
        jobs->stopAll();
        for (auto* editor : std::vector(EditorWindowController::openEditors())) delete editor;
        delete FeedbackWindowController::window();
        QApplication::setFont(usual);
        QApplication::setLayoutDirection(Qt::LeftToRight);
        L10n::setBundle(L10n::Bundle::forLanguage("en"));
    }

    QWidget* editor(const Path& file) {
        EditorServices services(settings);
        services.dialogs = Dialogs(&automation);
        EditorWindowController::edit(file, nullptr, services);
        if (EditorWindowController::openEditors().empty()) return nullptr;
        QPointer<EditorWindowController> opened = EditorWindowController::openEditors().back();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !opened || !opened->isLoading(); }, 10'000));
        return opened;
    }
};

}  // namespace

// Each window opens whole on the screen, with the room its controls need; also where the frame
// it kept from a larger screen is larger than this one.
TEST_F(SmallScreen, DISABLED_EveryWindowOpensWhollyOnIt) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LE(screen.width(), 640) << "run with the screen of tests/app/screen-640x480.json";
    const Path left = dir.mkdir("Projects");
    const Path right = dir.mkdir("Backup");
    dir.mkdir("Backup/Projects");
    const Path file = dir.write("notes.txt", "notes\n");
    dir.write("Projects/report.txt", "report\n");
    const std::vector<std::pair<std::string, std::function<QWidget*()>>> windows{
        {"viewer", [&]() -> QWidget* { return ViewerWindowController::open(file, settings); }},
        {"editor", [&] { return editor(file); }},
        {"Batch Rename",
         [&]() -> QWidget* { return BatchRenameWindowController::show({file, left / "report.txt"}, dir.path(), host(), {}); }},
        {"Sync Folders",
         [&]() -> QWidget* {
             SyncWindowController::show(left, right, host());
             return SyncWindowController::current();
         }},
        {"Find Files",
         [&]() -> QWidget* {
             SearchOwner owner(settings);
             owner.activeFolder = [&] { return std::optional(left); };
             owner.reveal = [](const Path&) { return true; };
             return SearchWindowController::show(left, owner);
         }},
        {"Keyboard Shortcuts",
         [&]() -> QWidget* {
             help = std::make_unique<HelpWindow>();
             help->show();
             return help->window();
         }},
        {"Settings",
         [&] {
             settingsWindow = std::make_unique<SettingsWindow>(settings);
             settingsWindow->show();
             return settingsWindow->window();
         }},
        {"feedback",
         [&] {
             FeedbackWindowController::show(FeedbackReport::Kind::bug, {[] { return nullptr; }, Dialogs(), settings});
             return FeedbackWindowController::window();
         }},
    };
    const std::vector<std::pair<std::string, bool>> runs{{"ru", false}, {"de", true}, {"ar", false}, {"ru", true}};
    for (const auto& [language, remembered] : runs) {
        L10n::setBundle(L10n::Bundle::forLanguage(language));
        QApplication::setLayoutDirection(language == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        for (const char* key : {"Viewer", "Editor", "FindFiles", SyncWindowController::frameKey}) {
            if (remembered) settings->store().setValue(key, savedFrame(QRect(-120, -60, 1280, 900)));
            else settings->store().remove(key);
        }
        for (const auto& [what, open] : windows) {
            SCOPED_TRACE(what + ", " + language + (remembered ? ", a larger frame remembered" : ""));
            QPointer<QWidget> window = open();
            ASSERT_TRUE(window);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            EXPECT_TRUE(QTest::qWaitFor([&] { return screen.contains(window->frameGeometry()); }, 2000))
                << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
                << window->frameGeometry().width() << "×" << window->frameGeometry().height();
            // Nothing squeezed below what its controls need, which would cut them.
            if (QLayout* layout = window->layout()) {
                EXPECT_LE(layout->totalMinimumSize().width(), window->width());
                EXPECT_LE(layout->totalMinimumSize().height(), window->height());
                if (layout->hasHeightForWidth()) {
                    EXPECT_LE(layout->totalMinimumHeightForWidth(window->width()), window->height());
                }
            }
            window->close();
            QTest::qWait(1);
        }
        help.reset();
        settingsWindow.reset();
    }
}

namespace {

// The lines a label shows, its text wrapped at its width.
std::vector<QString> shownLines(const QLabel* label) {
    QTextLayout layout(label->text(), label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    std::vector<QString> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label->contentsRect().width());
        lines.push_back(label->text().mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

}  // namespace

// The conflict dialog for several files of one size and date (the very case its last sentence
// warns of), three conflicts in a row whose names grow longer, the last with nothing after it:
// at 11 points, in languages of long words and from right to left, each stands whole on the
// screen with every button in it, and its texts, that sentence included, are all in view, with no
// empty band under them; every button stands where it stood for the first, also where the first
// already reached the top of the screen and the questions after it are longer. Also on what a small
// screen leaves under a title bar, and on 800×600.
TEST_F(SmallScreen, DISABLED_TheConflictDialogShowsItsWarningAndItsButtons) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LE(screen.height(), 600) << "run with a screen of tests/app/, such as screen-640x480.json";
    const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    std::vector<NameConflict> conflicts;
    const std::string medium = "quarterly-report-draft-second.txt";
    for (const std::string& name : {std::string("a.txt"), medium,
                                    std::string("quarterly-report-draft-second-version-with-the-notes-of-the-finance-department.txt")}) {
        NameConflict conflict;
        conflict.source = std::string("/home/someone/Documents/Projects/Quarterly reports/2026/") + name;
        conflict.existing = std::string("/home/someone/Backup/Documents/Projects/Quarterly reports/2026/") + name;
        conflict.sourceItem = {NameConflict::Item::Kind::file, 15'000, when};
        conflict.existingItem = {NameConflict::Item::Kind::file, 15'000, when};
        conflicts.push_back(conflict);
    }
    for (const char* language : {"en", "de", "fr", "ru", "ar", "he"}) {
        SCOPED_TRACE(language);
        L10n::setBundle(L10n::Bundle::forLanguage(language));
        const bool rtl = std::string(language) == "ar" || std::string(language) == "he";
        QApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        DisplayText::setInterfaceIsRightToLeft(rtl);
        std::vector<QRect> first;  // where the first conflict's buttons stood on the screen
        for (std::size_t n = 0; n < conflicts.size(); ++n) {
            SCOPED_TRACE("conflict " + std::to_string(n + 1));
            QPointer<QWidget> shown = Dialogs().resolveConflict(conflicts[n], TransferAction::copy, [](ConflictDecision) {});
            auto* dialog = qobject_cast<AlertDialog*>(shown.data());
            ASSERT_TRUE(dialog);
            ASSERT_TRUE(dialog->suppression());
            const bool last = n + 1 == conflicts.size();
            // As the operation hides it where nothing follows.
            if (last) dialog->suppression()->hide();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            QTest::qWait(50);
            EXPECT_TRUE(screen.contains(dialog->frameGeometry()))
                << dialog->frameGeometry().width() << "×" << dialog->frameGeometry().height() << " at " << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y() << " geo " << dialog->geometry().x() << "," << dialog->geometry().y();
            std::vector<QRect> buttons;
            for (int i = 0; i < dialog->buttonCount(); ++i) {
                const QWidget* button = dialog->button(i);
                EXPECT_TRUE(dialog->rect().contains(QRect(button->mapTo(dialog, QPoint(0, 0)), button->size())))
                    << button->property("text").toString().toStdString();
                buttons.emplace_back(button->mapToGlobal(QPoint(0, 0)), button->size());
            }
            if (first.empty()) first = buttons;
            auto where = [](const std::vector<QRect>& rects) {
                std::string text;
                for (const QRect& r : rects)
                    text += " " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
                            "×" + std::to_string(r.height());
                return text;
            };
            EXPECT_TRUE(buttons == first) << where(buttons) << "\nwhere the first's stood:" << where(first);
            EXPECT_EQ(dialog->suppression()->isVisible(), !last);
            // A name that fits on a line stands whole on one, never split at its hyphens.
            if (n == 1) {
                const QLabel* question = nullptr;
                for (auto* label : dialog->findChildren<QLabel*>())
                    if (label->text() == dialog->message()) question = label;
                ASSERT_TRUE(question);
                QString lines;
                for (const QString& line : shownLines(question)) lines += line + QLatin1Char('|');
                lines.remove(QChar(0x2060));
                EXPECT_TRUE(lines.contains(qs(medium))) << lines.toStdString();
            }
            // The texts need no scrolling: the informative text ends within what its area shows,
            // and the area ends where it does.
            QLabel* informative = nullptr;
            for (auto* label : dialog->findChildren<QLabel*>())
                if (label->text().contains(qs(L("Replace if Different compares only size and modification date, not the contents."))))
                    informative = label;
            ASSERT_TRUE(informative);
            auto* area = qobject_cast<QAbstractScrollArea*>(informative->parentWidget()->parentWidget()->parentWidget());
            ASSERT_TRUE(area);
            const QRect inView(informative->mapTo(area->viewport(), QPoint(0, 0)), informative->size());
            EXPECT_TRUE(area->viewport()->rect().contains(inView)) << inView.bottom() << " below " << area->viewport()->height();
            EXPECT_LT(area->viewport()->height() - inView.bottom(), informative->fontMetrics().lineSpacing() / 2)
                << "an empty band under the texts";
            dialog->done(AlertDialog::firstButton + dialog->buttonCount() - 2);  // Skip
            QTest::qWait(1);
        }
    }
    DisplayText::setInterfaceIsRightToLeft(false);
}
