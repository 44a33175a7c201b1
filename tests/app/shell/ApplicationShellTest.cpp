#include "app/shell/AppDelegate.h"
#include "app/shell/ApplicationCommands.h"
#include "app/shell/CommandRouter.h"
#include "app/shell/HelpWindow.h"
#include "app/shell/DialogAutomation.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"
#include "app/settings/SettingsView.h"
#include "app/tools/BatchRenameWindowController.h"
#include "app/tools/FeedbackWindowController.h"
#include "app/tools/SyncWindowController.h"

#include "support/TempDir.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace varomel;
using namespace varomel::app;
using varomel::test::TempDir;

namespace {

// A launched application shell: its menu bar, its commands, its main window.
class ApplicationShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        Preferences::setStore(std::make_shared<MemorySettingsStore>());
        L10n::setBundle(L10n::Bundle::forLanguage("en"));
        app = std::make_unique<AppDelegate>(std::vector<std::string>{"varomel"});
        app->applicationDidFinishLaunching();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainWindow()));
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
        app.reset();
        Preferences::setStore(nullptr);
    }
    static bool bringToFront(QWidget* window) {
        window->show();
        window->raise();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }

    std::unique_ptr<AppDelegate> app;
};

}  // namespace

TEST_F(ApplicationShellTest, TheApplicationsCommandsAnswerFromEveryWindow) {
    HelpWindow::show();
    QWidget* help = HelpWindow::window();
    ASSERT_TRUE(bringToFront(help));
    QTest::keyClick(help, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_NE(SettingsWindow::window(), nullptr);
    EXPECT_TRUE(SettingsWindow::window()->isVisible());

    // The main window closed, Help in front: the main window comes back from there.
    app->mainWindow()->close();
    ASSERT_TRUE(bringToFront(help));
    QTest::keyClick(help, Qt::Key_0, Qt::ControlModifier);
    EXPECT_TRUE(app->mainWindow()->isVisible());

    // F1 from the settings window shows the shortcuts; Ctrl+Shift+W closes the window in front.
    help->hide();
    ASSERT_TRUE(bringToFront(SettingsWindow::window()));
    QTest::keyClick(SettingsWindow::window(), Qt::Key_F1);
    EXPECT_TRUE(help->isVisible());
    ASSERT_TRUE(bringToFront(help));
    QTest::keyClick(help, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(help->isVisible());
}

// The tool windows built on a dialog answer the application's keys like every other window.
TEST_F(ApplicationShellTest, ToolWindowsAnswerTheApplicationsKeys) {
    auto keyOf = [this](const char* command) {
        for (QAction* a : app->mainWindow()->menuBar()->findChildren<QAction*>())
            if (a->property("command").toString() == QLatin1String(command) && !a->shortcuts().isEmpty())
                return a->shortcuts().constFirst();
        ADD_FAILURE() << "no key for " << command;
        return QKeySequence();
    };
    TempDir dir;
    ToolWindowHost host;
    const Path file = dir.write("a.txt", "a");
    struct Case {
        const char* name;
        std::function<QWidget*()> open;
    } cases[] = {
        {"Sync Folders",
         [&]() -> QWidget* {
             SyncWindowController::show(dir.mkdir("left"), dir.mkdir("right"), host);
             return SyncWindowController::current();
         }},
        {"Batch Rename", [&]() -> QWidget* { return BatchRenameWindowController::show({file}, dir.path(), host); }},
        {"Feedback",
         []() -> QWidget* {
             FeedbackWindowController::show(FeedbackReport::Kind::bug);
             return FeedbackWindowController::window();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<QWidget> tool = c.open();
        ASSERT_TRUE(tool && bringToFront(tool));
        QTest::keySequence(tool, keyOf("showSettings:"));
        ASSERT_NE(SettingsWindow::window(), nullptr);
        EXPECT_TRUE(SettingsWindow::window()->isVisible());
        SettingsWindow::window()->hide();

        ASSERT_TRUE(bringToFront(tool));
        QTest::keySequence(tool, keyOf("showKeyboardShortcuts:"));
        ASSERT_NE(HelpWindow::window(), nullptr);
        EXPECT_TRUE(HelpWindow::window()->isVisible());
        HelpWindow::window()->hide();

        app->mainWindow()->hide();
        ASSERT_TRUE(bringToFront(tool));
        QTest::keySequence(tool, keyOf("showMainWindow:"));
        EXPECT_TRUE(app->mainWindow()->isVisible());

        ASSERT_TRUE(bringToFront(tool));
        QTest::keySequence(tool, keyOf("performClose:"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !tool || !tool->isVisible(); }));
    }
}

TEST_F(ApplicationShellTest, APrivacyPolicyNoBrowserCouldShowIsToldToTheUser) {
    DialogAutomation automation;
    app->setDialogAnswerer(&automation);
    std::vector<QUrl> asked;
    app->setUrlOpener([&](const QUrl& url) {
        asked.push_back(url);
        return false;
    });
    CommandRouter::instance().dispatch(QStringLiteral("showPrivacyPolicy:"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].toString().toStdString(), AppDelegate::privacyPolicyURL());
    EXPECT_EQ(automation.alerts, std::vector<std::string>{"The privacy policy couldn’t be opened."});

    app->setUrlOpener([](const QUrl&) { return true; });  // a browser started: nothing to say
    CommandRouter::instance().dispatch(QStringLiteral("showPrivacyPolicy:"));
    EXPECT_EQ(automation.alerts.size(), 1u);
}

TEST_F(ApplicationShellTest, TheAboutBoxHasAPlainTitleItsIconAndTranslatedButton) {
    L10n::setBundle(L10n::Bundle::forLanguage("es"));
    QMessageBox* about = app->commands().showAbout();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    EXPECT_EQ(about->windowTitle(), QStringLiteral("Acerca de Varomel"));  // no isolation marks
    ASSERT_EQ(about->buttons().size(), 1);
    EXPECT_EQ(about->buttons()[0]->text(), QString::fromStdString(L("OK")));
    EXPECT_NE(about->buttons()[0]->text(), QStringLiteral("OK"));
    EXPECT_FALSE(about->iconPixmap().isNull());
    EXPECT_GE(about->width(), 380);
    EXPECT_EQ(app->commands().showAbout(), about);  // one at a time
    about->buttons()[0]->click();
}

TEST_F(ApplicationShellTest, TheEditorChooserListsTheProgramsOfAFolder) {
    TempDir dir;
    auto tool = dir.write("tool", "#!/bin/sh\n");
    ::chmod(tool.c_str(), 0755);
    dir.write("notes.txt", "text");
    dir.mkdir("bin");
    SettingsModel model;
    SettingsView view(&model);
    QFileDialog* chooser = view.chooseEditor();
    auto* files = chooser->findChild<QFileSystemModel*>();
    ASSERT_NE(files, nullptr);
    bool loaded = false;
    QObject::connect(files, &QFileSystemModel::directoryLoaded, [&](const QString& path) {
        loaded = loaded || path == QString::fromStdString(dir.path().native());
    });
    chooser->setDirectory(QString::fromStdString(dir.path().native()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }));
    auto* shown = chooser->proxyModel();
    ASSERT_NE(shown, nullptr);
    QModelIndex root = shown->mapFromSource(files->index(QString::fromStdString(dir.path().native())));
    QStringList names;
    for (int row = 0; row < shown->rowCount(root); ++row) names << shown->index(row, 0, root).data().toString();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("bin"), QStringLiteral("tool")}));
    chooser->reject();
}
