#include "AskRunTestSupport.h"

#include "app/commands/Commands.h"
#include "app/jobs/Jobs.h"
#include "app/platform/MimeFileTypes.h"
#include "app/tools/EditorWindowController.h"
#include "core/ask/AskIntent.h"
#include "core/localization/L10n.h"
#include "core/platform/FileTypes.h"
#include "core/settings/Preferences.h"
#include "core/zip/ZipWriter.h"
#include "support/Files.h"

#include <QClipboard>
#include <QAbstractButton>
#include <QMessageBox>

#include <sys/stat.h>

using namespace varomel;
using namespace varomel::app;
using varomel::test::AskRunTest;
using varomel::test::under;
using varomel::test::press;
using varomel::test::processFor;
using varomel::test::processUntil;
using varomel::test::shownAlerts;

namespace {

AlertDialog* waitForAlert() {
    if (!processUntil([] { return !shownAlerts().empty(); }, 5000)) return nullptr;
    return shownAlerts().front();
}

// A message box's text without the mark that sets its direction.
std::string plain(QString text) {
    text.remove(QChar(0x200E)).remove(QChar(0x200F));
    return text.toStdString();
}

// The message box with this title, once it shows, and then the only window asking anything.
QMessageBox* waitForMessage(const std::string& title) {
    QMessageBox* found = nullptr;
    processUntil([&] {
        found = nullptr;
        for (auto* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible() && plain(box->text()) == title)
                found = box;
        return found && shownAlerts().empty();
    }, 5000);
    return found;
}

}  // namespace

TEST_F(AskRunTest, ACopyCancelledAtAConflictTellsWhatWasDoneInOneAlert) {
    files({"a.txt", "b.txt", "c.txt"}, {"b.txt"});
    controller->setDialogs(app::Dialogs());
    const auto id = run({AskPlan::CreateFolder{left / "Made"},
                         AskPlan::Transfer{AskPlan::Kind::copy, under(left, {"a.txt", "b.txt", "c.txt"}), right}});
    AlertDialog* conflict = waitForAlert();
    ASSERT_TRUE(conflict);
    press(conflict, QString::fromStdString(L("Cancel")));

    QMessageBox* alert = waitForMessage(L("Ask stopped before finishing."));
    ASSERT_TRUE(alert);
    EXPECT_EQ(plain(alert->informativeText()),
              L("Created the folder “%@”.", "Made") + " " + L("Copied %lld of %lld items.", 1LL, 3LL));
    alert->accept();
    ASSERT_TRUE(waitSettled(id));
    EXPECT_TRUE(processUntil([] { return !QApplication::activeModalWidget(); }, 1000));
    processFor(200);
    EXPECT_FALSE(QApplication::activeModalWidget());  // no report alert after it
    EXPECT_TRUE(std::filesystem::exists(right / "a.txt"));
    EXPECT_FALSE(std::filesystem::exists(right / "c.txt"));
    EXPECT_EQ(varomel::test::contents(right / "b.txt"), "data b.txt");
    // What was copied before the cancel is one entry, with the folder's before it.
    EXPECT_EQ(controller->undoCenter().undoActionName(), L("Copy"));
    EXPECT_EQ(controller->undoCenter().undoTags().size(), 2u);
}

TEST_F(AskRunTest, TheResultsOfACopyAreSelectedWhereTheyAreShown) {
    files({"a.txt", "b.txt"});
    auto* leftPane = controller->leftPane();
    auto* rightPane = controller->rightPane();
    // Into a folder no pane shows: the folder, in the run's pane.
    auto id = run({AskPlan::CreateFolder{left / "Made"},
                   AskPlan::Transfer{AskPlan::Kind::copy, under(left, {"a.txt", "b.txt"}), left / "Made"}});
    ASSERT_TRUE(processUntil([&] { return selected(leftPane) == std::vector<std::string>{"Made"}; }));
    EXPECT_TRUE(waitSettled(id));
    EXPECT_TRUE(std::filesystem::exists(left / "Made/b.txt"));

    // Into the other pane's folder: the copies, there.
    id = run({AskPlan::Transfer{AskPlan::Kind::copy, under(left, {"a.txt", "b.txt"}), right}});
    ASSERT_TRUE(processUntil([&] { return selected(rightPane) == std::vector<std::string>{"a.txt", "b.txt"}; }));
    EXPECT_TRUE(waitSettled(id));
    EXPECT_TRUE(automation.alerts.empty());

    // A step after a copy never runs.
    id = run({AskPlan::Transfer{AskPlan::Kind::copy, under(left, {"a.txt"}), left / "Made"},
              AskPlan::CreateFolder{left / "Never"}});
    EXPECT_TRUE(waitSettled(id));
    EXPECT_FALSE(std::filesystem::exists(left / "Never"));
}

TEST_F(AskRunTest, AStepThatCannotBeDoneStopsTheRun) {
    files({"a.txt", "taken/"});
    const auto before = controller->undoCenter().recorded();
    struct Case {
        AskPlan::Step step;
        std::vector<std::string> alerts;
    };
    const std::vector<Case> cases{
        {AskPlan::CreateFolder{left / "taken"}, {L("The folder couldn’t be created.")}},
        {AskPlan::NewFolderWithItems{left / "taken", under(left, {"a.txt"})}, {L("The folder couldn’t be created.")}},
        {AskPlan::NewTextFile{left / "a.txt"}, {L("The file couldn’t be created.")}},
        // An item the pane does not list (gone, or filtered out) ends the run without a word.
        {AskPlan::Rename{left / "gone.txt", "new.txt"}, {}},
    };
    for (const auto& c : cases) {
        automation.alerts.clear();
        const auto id = run({c.step, AskPlan::CreateFolder{left / "after"}});
        EXPECT_TRUE(waitSettled(id));
        EXPECT_EQ(automation.alerts, c.alerts);
        EXPECT_FALSE(std::filesystem::exists(left / "after"));
    }
    EXPECT_EQ(controller->undoCenter().recorded(), before);
    EXPECT_TRUE(std::filesystem::exists(left / "a.txt"));
}

TEST_F(AskRunTest, AnItemSwappedForALinkIsActedOnAsTheLink) {
    files({"Sub/inner.txt"});
    writeFile(dir / "outside/precious.txt", "keep");
    // After the plan was made and before it runs, the folder becomes a link to another place.
    std::filesystem::remove_all(left / "Sub");
    std::filesystem::create_directory_symlink(dir / "outside", left / "Sub");
    const auto id = run({AskPlan::Transfer{AskPlan::Kind::move, under(left, {"Sub"}), right}});
    ASSERT_TRUE(waitSettled(id));
    EXPECT_TRUE(std::filesystem::is_symlink(right / "Sub"));
    EXPECT_EQ(varomel::test::contents(dir / "outside/precious.txt"), "keep");
}

TEST_F(AskRunTest, AWindowClosedDuringAJobDropsTheRestQuietly) {
    files({"Sub/x.txt", "other/Sub/y.txt"});
    controller->setDialogs(app::Dialogs());
    const auto id = run({AskPlan::NewFolderWithItems{left / "Box", {left / "Sub", left / "other/Sub"}},
                         AskPlan::CreateFolder{left / "after"}});
    ASSERT_TRUE(waitForAlert());  // the move waits at its conflict
    controller->window()->close();
    QMessageBox* stop = waitForMessage(L("Stop the running operations and quit?"));
    ASSERT_TRUE(stop);
    for (auto* button : stop->buttons())
        if (button->text().toStdString() == L("Stop and Quit")) button->click();
    ASSERT_TRUE(processUntil([&] { return !controller->window()->isVisible(); }));
    EXPECT_TRUE(waitSettled(id));
    EXPECT_FALSE(std::filesystem::exists(left / "after"));
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_TRUE(std::filesystem::exists(left / "Box/Sub/x.txt"));
}

TEST_F(AskRunTest, NewFolderWithItemsIsOneUndoAndNeverMerges) {
    files({"Sub/one.txt", "other/Sub/two.txt", "a.txt"});
    settings->store().setValue(Preferences::mergeFoldersKey, true);
    // The second "Sub" meets the first in the new folder: asked about, never merged into it.
    automation.conflictResponses = {ConflictDecision(ConflictChoice::skip)};
    const auto id = run({AskPlan::NewFolderWithItems{left / "Box", {left / "Sub", left / "other/Sub", left / "a.txt"}},
                         AskPlan::CreateFolder{left / "after"}});
    ASSERT_TRUE(waitSettled(id));
    EXPECT_EQ(automation.prompts, std::vector<std::string>{"Conflict: Sub"});
    EXPECT_TRUE(std::filesystem::exists(left / "Box/Sub/one.txt"));
    EXPECT_FALSE(std::filesystem::exists(left / "Box/Sub/two.txt"));
    EXPECT_TRUE(std::filesystem::exists(left / "other/Sub/two.txt"));
    // The run went on after the move, and the folder made last is the one selected at the end.
    EXPECT_EQ(selected(controller->leftPane()), std::vector<std::string>{"after"});

    auto& history = controller->undoCenter();
    EXPECT_EQ(history.undoTags(), (std::vector<std::optional<std::int64_t>>{id, id}));
    undo();
    EXPECT_EQ(history.undoActionName(), L("New Folder with Selection"));
    undo();
    EXPECT_FALSE(std::filesystem::exists(left / "Box"));
    EXPECT_TRUE(std::filesystem::exists(left / "Sub/one.txt"));
    EXPECT_TRUE(std::filesystem::exists(left / "a.txt"));
}

TEST_F(AskRunTest, ATrashWithAFailureGoesOnBeforeItsReport) {
    files({"a.txt", "b.txt"});
    std::vector<std::string> alertsWhenTheNextStepRan;
    const auto observer = settings->addObserver([&] { alertsWhenTheNextStepRan = automation.alerts; });
    const auto id = run({AskPlan::Trash{under(left, {"a.txt", "gone.txt"})}, AskPlan::ShowHidden{true}});
    ASSERT_TRUE(waitSettled(id));
    settings->removeObserver(observer);
    EXPECT_TRUE(settings->store().boolValue(Preferences::showHiddenFilesKey));
    EXPECT_TRUE(alertsWhenTheNextStepRan.empty());
    ASSERT_EQ(automation.alerts.size(), 1u);  // the report, after the step
    EXPECT_FALSE(std::filesystem::exists(left / "a.txt"));
    EXPECT_EQ(controller->undoCenter().undoTags(), std::vector<std::optional<std::int64_t>>{id});
}

TEST_F(AskRunTest, ACancelledJobEndsTheRun) {
    // Enough entries that the extraction is still at work when it is cancelled.
    for (int i = 0; i < 2000; ++i) writeFile(dir / "pack/many" / ("f" + std::to_string(i)), "x");
    ASSERT_TRUE(ZipWriter::compress({dir / "pack/many"}, left / "first.zip", {}).failures.empty());
    ASSERT_TRUE(ZipWriter::compress({dir / "pack/many"}, left / "second.zip", {}).failures.empty());
    relist();
    const auto id = run({AskPlan::Extract{left / "first.zip", right}, AskPlan::Extract{left / "second.zip", right}});
    ASSERT_EQ(controller->jobs().running().size(), 1u);
    controller->jobs().running().front()->cancel();
    ASSERT_TRUE(waitSettled(id));
    EXPECT_EQ(automation.alerts, std::vector<std::string>{L("Ask stopped before finishing.")});
    // Neither the first (taken back whole) nor the second.
    EXPECT_FALSE(std::filesystem::exists(right / "many"));
    EXPECT_FALSE(std::filesystem::exists(right / "many 2"));

    // The last step cancelled: nothing was left to stop.
    automation.alerts.clear();
    const auto last = run({AskPlan::Extract{left / "first.zip", right}});
    ASSERT_EQ(controller->jobs().running().size(), 1u);
    controller->jobs().running().front()->cancel();
    ASSERT_TRUE(waitSettled(last));
    EXPECT_TRUE(automation.alerts.empty());
}

TEST_F(AskRunTest, APaneOpenedElsewhereDuringAJobStopsTheRest) {
    files({"Sub/x.txt", "other/Sub/y.txt", "away/"});
    controller->setDialogs(app::Dialogs());
    const auto id = run({AskPlan::NewFolderWithItems{left / "Box", {left / "Sub", left / "other/Sub"}},
                         AskPlan::CreateFolder{left / "after"}});
    // The move waits at its conflict while the pane goes elsewhere.
    AlertDialog* conflict = waitForAlert();
    ASSERT_TRUE(conflict);
    QSignalSpy loads(controller->leftPane(), &PaneViewController::loadFinished);
    controller->leftPane()->navigate(left / "away");
    ASSERT_TRUE(processUntil([&] { return loads.count() > 0; }));
    press(conflict, QString::fromStdString(L("Skip")));
    QMessageBox* alert = waitForMessage(L("Ask stopped before finishing."));
    ASSERT_TRUE(alert);
    alert->accept();
    ASSERT_TRUE(waitSettled(id));
    EXPECT_FALSE(std::filesystem::exists(left / "after"));
    EXPECT_TRUE(std::filesystem::exists(left / "Box/Sub/x.txt"));
}

TEST_F(AskRunTest, OnlyDocumentsAreOpenedAndAnythingElseIsSelected) {
    FileTypes::setProvider(nullptr);
    app::installMimeFileTypes();
    std::vector<Path> opened;
    openWithDefault = [&](const Path& file, std::string&) {
        opened.push_back(file);
        return true;
    };
    std::string elf("\x7f" "ELF\x02\x01\x01", 7);
    elf.resize(64, '\0');
    files({"Docs/"});
    writeFile(left / "doc.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n");
    writeFile(left / "report.pdf", elf);
    writeFile(left / "run.sh", "#!/bin/sh\necho run\n");
    writeFile(left / "app.desktop", "[Desktop Entry]\nType=Application\nName=App\nExec=true\n");
    writeFile(left / "tool.pdf", "%PDF-1.4\n%%EOF\n");
    ::chmod((left / "tool.pdf").c_str(), 0755);  // a document's name on a program
    relist();
    auto* pane = controller->leftPane();

    auto id = run({AskPlan::OpenFiles{under(left, {"doc.pdf", "run.sh", "app.desktop", "report.pdf", "tool.pdf", "Docs"})}});
    EXPECT_EQ(opened, under(left, {"doc.pdf"}));
    EXPECT_EQ(selected(pane), (std::vector<std::string>{"Docs", "app.desktop", "report.pdf", "run.sh", "tool.pdf"}));
    EXPECT_TRUE(waitSettled(id));

    // Edit hands what is not text to the desktop: a program is selected, never launched.
    pane->select({});
    id = run({AskPlan::EditFile{left / "report.pdf"}});
    EXPECT_TRUE(waitSettled(id));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(EditorWindowController::openEditors().empty());
    EXPECT_EQ(selected(pane), std::vector<std::string>{"report.pdf"});
    FileTypes::setProvider(nullptr);
}

// Ask's copy steps put on the clipboard what Copy Item Name and Copy Item Path put there for the
// same items: names as they are, a file URI for one that is not UTF-8, never the shown form.
TEST_F(AskRunTest, CopiedNamesAndPathsAreThoseOfTheCommands) {
    const std::vector<std::string> names{"bad\xFFname.txt", "zero\u200Bwidth.txt", "tab\tname.txt", "plain.txt"};
    files(names);
    app::PaneViewController* pane = controller->leftPane();
    selectNames(pane, {names.begin(), names.end()});
    std::vector<Path> items;  // in the pane's order, as the command takes them
    for (const auto& item : pane->selectedItems()) items.push_back(item.url());
    ASSERT_EQ(items.size(), names.size());
    for (const auto& [step, command] : {std::pair{AskPlan::Step{AskPlan::CopyNames{items}}, app::Commands::copyItemNames},
                                        std::pair{AskPlan::Step{AskPlan::CopyPaths{items}}, app::Commands::copyItemPaths}}) {
        selectNames(pane, {names.begin(), names.end()});
        controller->activate(pane, true);
        controller->performCommand(QString(command), {});
        const QString byCommand = QGuiApplication::clipboard()->text();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        const auto id = run({step});
        EXPECT_TRUE(waitSettled(id));
        const QString byAsk = QGuiApplication::clipboard()->text();
        EXPECT_EQ(byAsk, byCommand) << command.data();
        EXPECT_TRUE(byAsk.contains(QStringLiteral("zero\u200Bwidth.txt")) && byAsk.contains(QStringLiteral("tab\tname.txt")))
            << byAsk.toStdString();
        EXPECT_FALSE(byAsk.contains(QChar(0x2039)) || byAsk.contains(QChar(0xFFFD))) << byAsk.toStdString();
    }
}
