#include "CommandTestSupport.h"
#include "WindowTestSupport.h"

#include "app/ask/AskModel.h"
#include "app/ask/AskPanelController.h"
#include "app/ask/AskView.h"
#include "app/commands/CommandRouter.h"
#include "app/commands/Commands.h"
#include "app/kit/ElidingLabel.h"
#include "app/sidebar/SidebarColumn.h"
#include "app/window/AskCommands.h"
#include "core/localization/DisplayText.h"
#include "core/server/ServerTransport.h"
#include "core/settings/Preferences.h"

#include <QGlyphRun>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

using namespace varomel;
using namespace varomel::test;
using varomel::app::AskModel;
using varomel::app::CommandRouter;
using varomel::app::AskView;
using varomel::app::SidebarColumn;

namespace {

// Answers every request with one fixed body.
struct FixedTransport : ServerTransport {
    std::string body;
    int sent = 0;
    ServerResponse send(const std::vector<std::uint8_t>&, const CancellationToken&) override {
        ++sent;
        return {200, {body.begin(), body.end()}};
    }
};

AskModel::Services inlineServices(std::shared_ptr<FixedTransport> transport) {
    AskModel::Services services;
    services.background = [](std::function<void()> task) { task(); };
    services.main = [](std::function<void()> task) { task(); };
    services.transport = [transport] { return transport; };
    services.appVersion = "1";
    services.locale = [] { return std::string("en"); };
    return services;
}

// What the panes show: `left` with its items, the test's folder on the right, which is also home.
AskContext leftPaneShowing(const Path& left, std::vector<Path> items, const Path& home) {
    AskContext c;
    c.left = left;
    c.right = home;
    c.leftItems = std::move(items);
    c.home = home;
    return c;
}

// One Ask view on its own, as a window.
class AskViewTest : public ::testing::Test {
protected:
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    AskViewTest() {
        settings->registerDefaults();
        folder = dir.mkdir("x\u202Ey");
        dir.write("x\u202Ey/a.pdf");
        dir.write("x\u202Ey/b\u202Efdp.exe");
        model = std::make_unique<AskModel>(folder, settings, inlineServices(transport));
        model->context = [this] { return leftPaneShowing(folder, {folder / "a.pdf", folder / "b\u202Efdp.exe"}, dir.path()); };
        view = new AskView(model.get());
        view->resize(300, 600);
    }
    ~AskViewTest() override {
        delete view;
    }
    void showActive() {
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    }
    void turnOn() {
        settings->store().setValue(Preferences::askEnabledKey, true);
        model->setEnabled(true);
    }

    English english;
    TempDir dir;
    Path folder;
    std::shared_ptr<FixedTransport> transport = std::make_shared<FixedTransport>();
    std::unique_ptr<AskModel> model;
    AskView* view = nullptr;
};

}  // namespace

TEST_F(AskViewTest, TurnOnAskWritesNotifiesOnceAndFocusesTheRequest) {
    showActive();
    EXPECT_TRUE(view->turnOnButton()->isVisible());
    EXPECT_FALSE(view->requestField()->isVisible());
    int notifications = 0;
    const auto observer = settings->addObserver([&] { ++notifications; });
    QTest::mouseClick(view->turnOnButton(), Qt::LeftButton);
    settings->removeObserver(observer);
    EXPECT_TRUE(settings->store().boolValue(Preferences::askEnabledKey));
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(model->isEnabled());
    EXPECT_TRUE(view->requestField()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->requestField()->hasFocus(); }, 2000));
}

TEST_F(AskViewTest, TheButtonFollowsTheRequestAndThePlan) {
    turnOn();
    showActive();
    QPushButton* button = view->actionButton();
    EXPECT_EQ(button->text(), "Ask");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), "Ask (Return; Alt+Return for a new line)");
    model->setRequest(" \n ");
    EXPECT_FALSE(button->isEnabled());
    model->setRequest("");

    view->requestField()->setFocus();
    QTest::keyClicks(view->requestField(), "copy");
    QTest::keyClick(view->requestField(), Qt::Key_Return, Qt::AltModifier);
    QTest::keyClick(view->requestField(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(view->requestField(), "pdfs");
    EXPECT_EQ(model->request(), "copy\n\npdfs");  // line feeds, never U+2028
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(transport->sent, 0);

    transport->body = R"({"intent": {"operation": "copy", "patterns": ["*.pdf"], "destination": "otherPane"}})";
    QTest::keyClick(view->requestField(), Qt::Key_Return);
    EXPECT_EQ(transport->sent, 1);
    ASSERT_TRUE(model->plan());
    EXPECT_EQ(button->text(), "Run");
    EXPECT_EQ(button->toolTip(), "Run the plan (Return)");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(view->itemsView()->isVisible());
    EXPECT_EQ(view->itemsView()->model()->rowCount(), 1);
    EXPECT_TRUE(view->patternsField()->isVisible());
    EXPECT_EQ(view->patternsField()->text(), "*.pdf");
    const QStringList shown = view->shownTexts();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString& t) { return t.startsWith("1. "); }))
        << shown.join('|').toStdString();

    // Typing in the patterns field re-plans at once.
    QTest::keyClicks(view->patternsField(), "; b*");
    EXPECT_EQ(view->itemsView()->model()->rowCount(), 2);
    EXPECT_EQ(view->itemsView()->model()->index(1, 0).data().toString(), "b‹U+202E›fdp.exe");

    view->requestField()->setFocus();
    QTest::keyClicks(view->requestField(), " more");
    EXPECT_EQ(button->text(), "Ask");
}

TEST_F(AskViewTest, ANameWithNoPlaceToBreakLeavesEveryLineWholeAtThePanelsWidth) {
    // As a folder named by a generated identifier has: the plan's scope line and the message that
    // nothing matches both quote it.
    folder = dir.mkdir(std::string(90, 'W'));
    dir.write(std::string(90, 'W') + "/a.pdf");
    model->context = [this] {
        AskContext c;
        c.left = folder;
        c.right = dir.path();
        c.leftItems = {folder / "a.pdf"};
        c.home = dir.path();
        return c;
    };
    view->resize(220, 600);
    turnOn();
    showActive();
    transport->body = R"({"intent": {"operation": "copy", "patterns": ["*.pdf"], "destination": "newFolder", )"
                      R"("folderName": "backup"}})";
    model->setRequest("copy the pdfs to a new folder called backup");
    model->submit();
    ASSERT_TRUE(model->plan());

    QScrollArea* answer = nullptr;
    for (auto* area : view->findChildren<QScrollArea*>())
        if (area->widget() && area->widget()->isAncestorOf(view->messageLabel())) answer = area;
    ASSERT_TRUE(answer);
    for (const char* patterns : {"*.pdf", "*.jpg"}) {
        SCOPED_TRACE(patterns);
        model->setPatterns(patterns);
        QTest::qWait(100);  // the layouts settle on later turns of the event loop
        EXPECT_FALSE(answer->horizontalScrollBar()->isVisible());
        EXPECT_LE(answer->widget()->width(), answer->viewport()->width());
        int lines = 0;
        for (QLabel* label : answer->widget()->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty()) continue;
            ++lines;
            const std::string text = label->text().toStdString();
            EXPECT_LE(label->width(), answer->viewport()->width()) << text;
            // Tall enough for every line the text wraps into at that width.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << text;
        }
        EXPECT_GE(lines, 1);
    }
    EXPECT_TRUE(view->messageLabel()->isVisible());
}

// Return answers at once, with no further key pressed: a request over the limit (here in Hebrew,
// one letter a character) says so in place of the previewed plan; one at the limit is sent.
TEST_F(AskViewTest, ReturnOnARequestOverTheLimitSaysSoAtOnceAndDropsThePlan) {
    turnOn();
    showActive();
    transport->body = R"({"intent": {"operation": "copy", "patterns": ["*.pdf"], "destination": "otherPane"}})";
    view->requestField()->setFocus();
    QTest::keyClicks(view->requestField(), "copy the pdfs");
    QTest::keyClick(view->requestField(), Qt::Key_Return);
    ASSERT_TRUE(view->itemsView()->isVisible());
    const QString limit = QStringLiteral("Keep the request under 500 characters.");
    auto showsPlan = [&] {
        const QStringList shown = view->shownTexts();
        return view->itemsView()->isVisible() ||
               std::any_of(shown.begin(), shown.end(), [](const QString& t) { return t.startsWith("1. "); });
    };
    for (const auto& [letters, sent] : std::vector<std::pair<int, bool>>{{501, false}, {500, true}, {501, false}}) {
        const int before = transport->sent;
        view->requestField()->setPlainText(QString(letters, QChar(0x05D4)));
        ASSERT_EQ(model->request().size(), static_cast<std::size_t>(letters) * 2);
        QTest::keyClick(view->requestField(), Qt::Key_Return);
        EXPECT_EQ(transport->sent, before + (sent ? 1 : 0)) << letters;
        EXPECT_EQ(view->shownTexts().contains(limit), !sent) << letters << " " << view->shownTexts().join('|').toStdString();
        EXPECT_EQ(showsPlan(), sent) << letters;
    }
}

// Run finds that things changed and previews the plan again, which looks as before: the message
// that says so is scrolled into view in a panel of the height it has in a new window.
TEST_F(AskViewTest, WhenRunFindsAChangeTheAnswerScrollsToItsMessage) {
    for (int i = 0; i < 14; ++i) dir.write("x\u202Ey/p" + std::to_string(i) + ".pdf");
    model->context = [this] {
        AskContext c;
        c.left = folder;
        c.right = dir.path();
        std::vector<Path> items;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) items.push_back(entry.path());
        std::sort(items.begin(), items.end());
        c.leftItems = items;
        c.home = dir.path();
        return c;
    };
    view->resize(220, 420);
    turnOn();
    showActive();
    transport->body = R"({"intent": {"operation": "copy", "patterns": ["*.pdf"], "destination": "otherPane"}})";
    model->setRequest("copy the pdfs");
    view->requestField()->setFocus();
    QTest::keyClick(view->requestField(), Qt::Key_Return);
    ASSERT_TRUE(model->plan());
    const Path touched = folder / "a.pdf";
    std::filesystem::last_write_time(touched, std::filesystem::last_write_time(touched) + std::chrono::hours(1));
    QTest::keyClick(view->requestField(), Qt::Key_Return);  // Run
    ASSERT_TRUE(model->plan());
    ASSERT_EQ(model->message(), "Something changed since the preview. The plan below is for things as they are now; "
                                "check it and press Run again.");

    QScrollArea* answer = nullptr;
    for (auto* area : view->findChildren<QScrollArea*>())
        if (area->widget() && area->widget()->isAncestorOf(view->messageLabel())) answer = area;
    ASSERT_TRUE(answer);
    QLabel* message = view->messageLabel();
    auto firstLineShown = [&] {
        const QRect line(message->mapTo(answer->viewport(), QPoint(0, 0)), QSize(message->width(), message->fontMetrics().height()));
        return answer->viewport()->rect().contains(line);
    };
    EXPECT_TRUE(QTest::qWaitFor(firstLineShown, 2000)) << answer->verticalScrollBar()->value() << " of "
                                                       << answer->verticalScrollBar()->maximum();
}

TEST_F(AskViewTest, ServerAndFolderTextsShowLiterallyAndVisibly) {
    turnOn();
    transport->body = R"({"intent": {"operation": "copy", "patterns": [], "destination": "none", )"
                      R"("clarify": "<b>x</b>\u202e & line\nbreak"}})";
    model->setRequest("copy");
    model->submit();
    ASSERT_TRUE(model->question());
    QLabel* question = view->questionLabel();
    EXPECT_EQ(question->textFormat(), Qt::PlainText);
    EXPECT_EQ(question->text(), "<b>x</b>‹U+202E› & line‹U+000A›break");
    EXPECT_EQ(view->requestField()->toPlainText(), "");

    EXPECT_EQ(view->folderLabel()->fullText(), "In “x‹U+202E›y”");
    EXPECT_EQ(view->folderLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(AskView::folderToolTip("/srv/A & B/<b>x</b>"), "<qt>/srv/A &amp; B/&lt;b&gt;x&lt;/b&gt;</qt>");
    model->setFolder("/");
    EXPECT_EQ(view->folderLabel()->fullText(), "In “/”");
}

TEST_F(AskViewTest, EscapeLeavesAndKeepsTheText) {
    turnOn();
    showActive();
    int leaves = 0;
    model->onLeave = [&] { ++leaves; };
    view->requestField()->setFocus();
    QTest::keyClicks(view->requestField(), "keep me");
    QTest::keyClick(view->requestField(), Qt::Key_Escape);
    EXPECT_EQ(leaves, 1);
    EXPECT_EQ(model->request(), "keep me");
}

// The request field grows with a long request only as far as the panel allows: the line under it,
// the folder the request is about and its button, stays in view.
TEST_F(AskViewTest, ALongRequestLeavesTheFolderLineInView) {
    turnOn();
    std::string request;
    for (int i = 1; i <= 20; ++i) request += "copy the reports of week " + std::to_string(i) + "\n";
    model->setRequest(request);
    for (int height : {260, 330, 600}) {
        view->resize(300, height);
        showActive();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
        auto placeOf = [this](const QWidget* w) { return QRect(w->mapTo(view, QPoint(0, 0)), w->size()); };
        const QRect field = placeOf(view->requestField());
        for (const QWidget* below : {static_cast<const QWidget*>(view->folderLabel()), static_cast<const QWidget*>(view->actionButton())}) {
            const QRect place = placeOf(below);
            EXPECT_LT(field.bottom(), place.top()) << height << ": " << below->metaObject()->className();
            EXPECT_TRUE(view->rect().contains(place)) << height << ": " << below->metaObject()->className();
        }
        // And it still grows as far as the room allows: 4 lines at least where the panel has them.
        const int lines = field.height() / view->requestField()->fontMetrics().lineSpacing();
        EXPECT_GE(lines, height >= 330 ? 4 : 2) << height;
    }
}

namespace {

// The characters of `piece` in `text` as shown, their indices in order: the invisible marks that
// isolate and join the parts of a path are skipped, and a no-break space stands for a space.
std::vector<int> shownCharactersOf(const QString& text, const QString& piece) {
    for (int start = 0; start < text.size(); ++start) {
        std::vector<int> found;
        for (int i = start; i < text.size() && static_cast<int>(found.size()) < piece.size(); ++i) {
            const QChar c = text[i];
            if (c.category() == QChar::Other_Format) continue;
            const QChar wanted = piece[static_cast<int>(found.size())];
            if (c != wanted && !(c == QChar(0x00A0) && wanted == QLatin1Char(' '))) break;
            found.push_back(i);
        }
        if (static_cast<int>(found.size()) == piece.size()) return found;
    }
    return {};
}

}  // namespace

// A question answered here, in Hebrew and Arabic, in a narrow panel: each path of the answer, the
// folder asked about and the items found below it, reads in its own order, "~" first, and wraps
// onto the next line after a "/" between two names, inside a name only where the name is wider
// than the line, and never runs past the edge.
TEST(AskAnswerRightToLeft, PathsReadInTheirOwnOrderAndWrapOnlyBetweenNames) {
    TempDir dir;
    const Path folder = dir.mkdir("Varomel Demo/Projects");
    dir.write("Varomel Demo/Projects/Quarterly reports/Summary-final-version.pdf", std::string(3000, 'x'));
    dir.write("Varomel Demo/Projects/Roadmap.pdf", "x");
    auto transport = std::make_shared<FixedTransport>();
    transport->body = R"({"intent": {"operation": "largest", "patterns": [], "destination": "none", "source": "active", )"
                      R"("scope": "all", "includeSubfolders": true, "limit": 2}})";
    auto settings = std::make_shared<Settings>();
    settings->registerDefaults();
    settings->store().setValue(Preferences::askEnabledKey, true);
    const Qt::LayoutDirection usual = QGuiApplication::layoutDirection();
    for (const char* language : {"he", "ar"}) {
        SCOPED_TRACE(language);
        L10n::setBundle(L10n::Bundle::forLanguage(language));
        QApplication::setLayoutDirection(Qt::RightToLeft);
        DisplayText::setInterfaceIsRightToLeft(true);
        {
            AskModel model(folder, settings, inlineServices(transport));
            model.context = [&] {
                return leftPaneShowing(folder, {folder / "Quarterly reports", folder / "Roadmap.pdf"}, dir.path());
            };
            model.setEnabled(true);
            AskView view(&model);
            model.setRequest("what are the two largest files here?");
            model.submit();
            ASSERT_TRUE(model.message());
            int wrappedInside = 0;
            for (const int width : {120, 170, 200, 230, 260}) {
                SCOPED_TRACE(width);
                view.resize(width, 600);
                view.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QApplication::processEvents();
                const QLabel* message = view.messageLabel();
                ASSERT_TRUE(message->isVisible());
                // Each line of the answer laid out as the label lays it out, at its width.
                for (const QString& paragraph : message->text().split(QLatin1Char('\n'))) {
                    QTextLayout layout(paragraph, message->font());
                    QTextOption option;
                    option.setTextDirection(Qt::RightToLeft);
                    option.setWrapMode(QTextOption::WordWrap);
                    layout.setTextOption(option);
                    layout.beginLayout();
                    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
                        line.setLineWidth(message->contentsRect().width());
                    layout.endLayout();
                    // No line runs past the label's edge, where it would be cut.
                    for (int i = 0; i < layout.lineCount(); ++i)
                        EXPECT_LE(layout.lineAt(i).naturalTextWidth(), message->contentsRect().width() + 1)
                            << paragraph.mid(layout.lineAt(i).textStart(), layout.lineAt(i).textLength()).toStdString();
                    for (const QString& path : {QStringLiteral("~/Varomel Demo/Projects"),
                                               QStringLiteral("Quarterly reports/Summary-final-version.pdf")}) {
                        const std::vector<int> at = shownCharactersOf(paragraph, path);
                        if (at.empty()) continue;
                        for (std::size_t i = 1; i < at.size(); ++i) {
                            const QTextLine before = layout.lineForTextPosition(at[i - 1]);
                            const QTextLine line = layout.lineForTextPosition(at[i]);
                            if (before.lineNumber() != line.lineNumber()) {
                                ++wrappedInside;
                                // Inside a name only where the name is wider than a whole line.
                                const QString name = path.left(static_cast<int>(i)).section(QLatin1Char('/'), -1) +
                                                     path.mid(static_cast<int>(i)).section(QLatin1Char('/'), 0, 0);
                                if (path[static_cast<int>(i) - 1] != QLatin1Char('/')) {
                                    EXPECT_GT(message->fontMetrics().horizontalAdvance(name), message->contentsRect().width())
                                        << "wraps after “" << path.left(static_cast<int>(i)).toStdString() << "”";
                                }
                                continue;
                            }
                            // Left to right within its line: each character's glyph right of the one before.
                            auto middle = [&](int index) {
                                QRectF drawn;
                                for (const QGlyphRun& run : line.glyphRuns(index, 1)) drawn |= run.boundingRect();
                                return drawn.center().x();
                            };
                            if (path[static_cast<int>(i) - 1] == QLatin1Char(' ') || path[static_cast<int>(i)] == QLatin1Char(' '))
                                continue;  // a space at a line's end is drawn nowhere
                            EXPECT_LT(middle(at[i - 1]), middle(at[i]))
                                << "“" << path.mid(static_cast<int>(i) - 1, 2).toStdString() << "” of " << path.toStdString();
                        }
                    }
                }
            }
            EXPECT_GT(wrappedInside, 0) << "no path of the answer was long enough to wrap";
        }
    }
    QApplication::setLayoutDirection(usual);
    DisplayText::setInterfaceIsRightToLeft(false);
    L10n::setBundle(L10n::Bundle::forLanguage("en"));
}

namespace {

class SidebarColumnTest : public ::testing::Test {
protected:
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    SidebarColumnTest() {
        settings->registerDefaults();
        column = new SidebarColumn(*settings, new QWidget(), new QWidget());
        column->resize(200, 1000);
        column->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(column));
    }
    ~SidebarColumnTest() override {
        delete column;
    }
    void setHeight(int height) {
        column->resize(200, height);
        QCoreApplication::processEvents();
    }
    int askHeight() const { return column->sizes().value(1); }
    SidebarColumn* column;
};

}  // namespace

TEST_F(SidebarColumnTest, GivingRoomAndTheDividersLimits) {
    column->setSizes({900, 99});
    ASSERT_LT(askHeight(), 280);
    column->giveAskRoom(false);
    EXPECT_EQ(column->dividerPosition(), 550);
    column->giveAskRoom(false);  // 443 px is room enough
    EXPECT_EQ(column->dividerPosition(), 550);
    column->setSizes({300, 699});
    column->giveAskRoom(true);
    EXPECT_EQ(column->dividerPosition(), 550);

    setHeight(420);
    column->giveAskRoom(true);  // 55 % would leave the panel 182 px, too short for its first page
    EXPECT_EQ(column->dividerPosition(), 420 - 280);

    setHeight(150);
    column->giveAskRoom(true);  // 55 % would leave the sidebar under 100 px
    EXPECT_EQ(column->dividerPosition(), 100);

    setHeight(1000);
    column->setSizes({500, 499});
    column->moveDivider(40);
    EXPECT_EQ(column->dividerPosition(), 100);
    column->moveDivider(900);
    EXPECT_EQ(column->dividerPosition(), 1000 - 280);
    column->moveDivider(600);
    EXPECT_EQ(column->dividerPosition(), 600);

    // Hidden, the panel is given nothing, forced or not; shown again short, it gets its room.
    column->setAskVisible(false);
    column->giveAskRoom(true);
    EXPECT_TRUE(column->ask()->isHidden());
    column->setSizes({999, 0});
    column->setAskVisible(true);
    EXPECT_EQ(column->dividerPosition(), 550);
    column->setAskVisible(true);  // already shown: the divider stays
    EXPECT_EQ(column->dividerPosition(), 550);
}

// The divider between the sidebar and the panel is more than a hairline: a grip shows where to
// take hold of it, and a drag anywhere on it moves it.
TEST_F(SidebarColumnTest, TheDividerShowsAGripAndMovesWithTheMouse) {
    column->setSizes({500, 493});
    QSplitterHandle* handle = column->handle(1);
    ASSERT_TRUE(handle);
    EXPECT_GE(handle->height(), 5);
    const QImage drawn = handle->grab().toImage();
    EXPECT_NE(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2), drawn.pixelColor(0, 0));  // the grip

    const int before = column->dividerPosition();
    const QPoint edge(handle->width() / 2, handle->height() - 1);  // not the middle line
    QTest::mousePress(handle, Qt::LeftButton, {}, edge);
    QTest::mouseMove(handle, edge - QPoint(0, 60));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, edge - QPoint(0, 60));
    EXPECT_EQ(column->dividerPosition(), before - 60);
}

namespace {

class AskWindowTest : public WindowTest {
protected:
    void showAt() {
        show(dir.path(), dir.path());
        QCoreApplication::processEvents();
    }
    app::AskPanelController* panel() { return controller->askPanel(); }
    QString toggleTitle() {
        return *controller->validateCommand(app::Commands::toggleAskPanel, {}).title;
    }
};

}  // namespace

TEST_F(AskWindowTest, ShowingAndHidingStoreTheChoiceOnce) {
    showAt();
    ASSERT_TRUE(controller->askCommands().isPanelShown());
    EXPECT_EQ(toggleTitle(), "Hide Ask");
    int notifications = 0;
    const auto observer = settings->addObserver([&] { ++notifications; });
    controller->askCommands().setPanelVisible(true);
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(settings->store().value(Preferences::showAskPanelKey).has_value());

    // The first hide writes false and notifies once; hiding again changes nothing.
    controller->askCommands().setPanelVisible(false);
    controller->askCommands().setPanelVisible(false);
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(settings->store().boolValue(Preferences::showAskPanelKey));
    EXPECT_FALSE(controller->askCommands().isPanelShown());
    EXPECT_EQ(toggleTitle(), "Show Ask");

    // ask: shows the panel and asks for the focus even when it is shown already.
    const auto before = panel()->model()->focusRequests();
    ASSERT_TRUE(controller->router().dispatch(app::Commands::ask));
    EXPECT_TRUE(controller->askCommands().isPanelShown());
    ASSERT_TRUE(controller->router().dispatch(app::Commands::ask));
    EXPECT_EQ(panel()->model()->focusRequests(), before + 2);
    EXPECT_EQ(notifications, 2);
    settings->removeObserver(observer);
}

TEST_F(AskWindowTest, WithAskOffTypedTextIsKeptAndNoKeyGivesConsent) {
    showAt();
    ASSERT_TRUE(controller->router().dispatch(app::Commands::ask));
    auto* view = panel()->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isAncestorOf(QApplication::focusWidget()); }, 2000));
    EXPECT_FALSE(view->turnOnButton()->hasFocus());
    // Return and the spaces between the words reach no button.
    QTest::keyClicks(QApplication::focusWidget(), "How many filez");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClicks(QApplication::focusWidget(), "s ");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(settings->store().value(Preferences::askEnabledKey).has_value());
    EXPECT_FALSE(view->requestField()->isVisible());
    EXPECT_TRUE(view->keptRequestLabel()->isVisible());
    EXPECT_EQ(view->keptRequestLabel()->text().toStdString(), "Turn on Ask to send “How many files  ”.");

    // Consent is the button pressed on purpose; the field then holds what was typed.
    QTest::mouseClick(view->turnOnButton(), Qt::LeftButton);
    EXPECT_TRUE(settings->store().boolValue(Preferences::askEnabledKey));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->requestField()->hasFocus(); }, 2000));
    EXPECT_EQ(view->requestField()->toPlainText(), QStringLiteral("How many files  "));
    QTest::keyClicks(view->requestField(), "?");
    EXPECT_EQ(panel()->model()->request(), "How many files  ?");
}

// Tab is this window's key for the other pane: from the request typed with Ask off it leaves the
// panel, as Escape does, and never lands on the button that turns Ask on, where the Space that
// follows would give consent.
TEST_F(AskWindowTest, TabAndSpaceAfterATypedRequestLeaveAskOff) {
    showAt();
    auto* view = panel()->view();
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        ASSERT_TRUE(controller->router().dispatch(app::Commands::ask));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->isAncestorOf(QApplication::focusWidget()); }, 2000));
        if (panel()->model()->request().empty()) QTest::keyClicks(QApplication::focusWidget(), "How many files");
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_FALSE(view->isAncestorOf(QApplication::focusWidget())) << key;
        EXPECT_FALSE(view->turnOnButton()->hasFocus()) << key;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_FALSE(settings->store().value(Preferences::askEnabledKey).has_value()) << key;
        EXPECT_FALSE(settings->askEnabled()) << key;
        EXPECT_FALSE(panel()->model()->isEnabled()) << key;
    }
    EXPECT_EQ(panel()->model()->request(), "How many files");
    // Nor does the button take the keyboard when Tab walks the window's controls.
    EXPECT_FALSE(view->turnOnButton()->focusPolicy() & Qt::TabFocus);
}

TEST_F(AskWindowTest, ToggleOpensACollapsedColumnAndHidingGivesTheFocusBack) {
    settings->store().setValue(Preferences::askEnabledKey, true);
    showAt();
    EXPECT_TRUE(panel()->model()->isEnabled());

    // Shown in a collapsed column counts as hidden: the toggle opens the column.
    controller->toggleSidebar();
    ASSERT_TRUE(controller->isSidebarCollapsed());
    EXPECT_FALSE(controller->askCommands().isPanelShown());
    ASSERT_TRUE(controller->router().dispatch(app::Commands::toggleAskPanel));
    EXPECT_FALSE(controller->isSidebarCollapsed());
    EXPECT_TRUE(controller->askCommands().isPanelShown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel()->view()->requestField()->hasFocus(); }, 2000));

    // Hidden with the focus inside, the focus goes back to the active pane.
    ASSERT_TRUE(controller->router().dispatch(app::Commands::toggleAskPanel));
    EXPECT_FALSE(controller->askCommands().isPanelShown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->activePane()->tableView()->hasFocus(); }, 2000));

    // The settings window's switch reaches the panel at once.
    settings->setAskEnabled(false);
    EXPECT_FALSE(panel()->model()->isEnabled());
}

// The handler on its own, as the window hands it its commands: whether the panel shows, the
// menu item's title, and what the panel is told of the panes.
TEST_F(AskWindowTest, TheAskHandlerShowsAndHidesThePanelAndTellsItWhatThePanesShow) {
    dir.mkdir("inside");
    showAt();
    app::AskCommands& ask = controller->askCommands();
    auto title = [&] { return *ask.validateCommand(app::Commands::toggleAskPanel, {}).title; };
    ASSERT_TRUE(ask.isPanelShown());
    ask.performCommand(app::Commands::toggleAskPanel, {});
    EXPECT_FALSE(controller->askColumn()->isAskShown());
    EXPECT_EQ(title(), "Show Ask");
    ask.performCommand(app::Commands::ask, {});
    EXPECT_TRUE(controller->askColumn()->isAskShown());
    EXPECT_EQ(title(), "Hide Ask");

    const AskContext context = ask.context();
    EXPECT_EQ(context.left, dir.path());
    EXPECT_EQ(context.leftItems, std::vector<Path>{dir / "inside"});
    EXPECT_EQ(ask.pane(AskContext::Side::right), controller->rightPane());
}

TEST_F(AskWindowTest, TheColumnIsGivenRoomTheFirstTimeAndKeepsItsDivider) {
    showAt();
    auto* column = controller->askColumn();
    const int height = column->height();
    EXPECT_NEAR(column->dividerPosition(), std::max(100, static_cast<int>(height * 0.55)), 1);
    column->moveDivider(height / 3);
    const int moved = column->dividerPosition();
    controller->window()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->window()->isVisible(); }, 5000));
    EXPECT_TRUE(settings->store().data(SidebarColumn::stateKey).has_value());

    controller.reset();
    make();
    showAt();
    EXPECT_EQ(controller->askColumn()->dividerPosition(), moved);
}

namespace {

// Under a right-to-left interface a request starts at the right, where the placeholder stood,
// whether it is typed in Hebrew or in Latin letters, and each paragraph reads in the direction
// of its own words.
TEST(AskRequestField, TypedTextStartsAtTheLeadingEdgeRightToLeft) {
    const Qt::LayoutDirection usual = QGuiApplication::layoutDirection();
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    {
        app::AskRequestField field;
        field.resize(300, 120);
        field.show();
        const std::vector<std::pair<const char*, Qt::LayoutDirection>> texts{
            {"How many?", Qt::LeftToRight}, {"שלום עולם?", Qt::RightToLeft}};
        for (const auto& [text, direction] : texts) {
            field.clear();
            for (const QChar c : QString::fromUtf8(text)) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(&field, &key);
            }
            QApplication::processEvents();
            const QTextLayout* layout = field.document()->firstBlock().layout();
            ASSERT_TRUE(layout && layout->lineCount() == 1);
            EXPECT_GT(layout->lineAt(0).naturalTextRect().left(), field.viewport()->width() / 2) << text;
            // Each paragraph runs its own way: the English question ends in its "?", on the right.
            EXPECT_EQ(field.document()->firstBlock().textDirection(), direction) << text;
        }
    }
    QGuiApplication::setLayoutDirection(usual);
}

// A window whose Ask requests all get one fixed answer, and whose runs go through the real runner
// into the real undo history.
class AskRunUndoTest : public CommandWindowTest {
protected:
    AskRunUndoTest() {
        askTransport.set([transport = transport] { return std::static_pointer_cast<ServerTransport>(transport); });
    }

    // Asks, waits for the preview and presses Run.
    void askAndRun() {
        model()->setRequest("copy the pdfs to a new folder backup");
        model()->submit();
        ASSERT_TRUE(processUntil([this] { return model()->plan() != nullptr; }));
        model()->submit();
    }
    AskModel* model() { return controller->askPanel()->model(); }

    std::shared_ptr<FixedTransport> transport = [] {
        auto fixed = std::make_shared<FixedTransport>();
        fixed->body = R"({"intent": {"operation": "copy", "patterns": ["*.pdf"], "destination": "newFolder", )"
                      R"("folderName": "backup"}})";
        return fixed;
    }();
};

}  // namespace

TEST_F(AskRunUndoTest, UndoTakesBackTheRunsOwnEntriesOnly) {
    dir.write("left/a.pdf", "a");
    dir.write("left/b.pdf", "b");
    dir.write("left/notes.txt", "n");
    waitBoth([&] { controller->refreshPanes(); });
    askAndRun();
    ASSERT_TRUE(model()->offersUndo());
    EXPECT_FALSE(model()->canUndo());  // the copy has not recorded yet
    settle();
    ASSERT_TRUE(processUntil([this] { return model()->canUndo(); }));
    EXPECT_TRUE(std::filesystem::exists(left / "backup" / "a.pdf"));
    EXPECT_TRUE(std::filesystem::exists(left / "backup" / "b.pdf"));

    // The user's own copy after the run lies above it: the panel's Undo leaves it alone.
    selectNames(controller->leftPane(), {"notes.txt"});
    command(app::Commands::copyToOtherPane);
    ASSERT_TRUE(std::filesystem::exists(right / "notes.txt"));
    EXPECT_TRUE(model()->offersUndo());
    EXPECT_FALSE(model()->canUndo());
    model()->undoRun();
    settle();
    EXPECT_TRUE(std::filesystem::exists(right / "notes.txt"));
    EXPECT_TRUE(std::filesystem::exists(left / "backup" / "a.pdf"));

    // Once that is undone, one press takes back the new folder and the copy in it.
    undo();
    ASSERT_TRUE(processUntil([this] { return model()->canUndo(); }));
    model()->undoRun();
    settle();
    EXPECT_FALSE(std::filesystem::exists(left / "backup"));
    EXPECT_TRUE(std::filesystem::exists(left / "a.pdf"));
    EXPECT_FALSE(model()->offersUndo());
    EXPECT_FALSE(controller->undoCenter().canUndo());
}

TEST_F(AskRunUndoTest, TakingTheRunBackWithTheEditMenuWithdrawsUndo) {
    dir.write("left/a.pdf", "a");
    waitBoth([&] { controller->refreshPanes(); });
    askAndRun();
    settle();
    ASSERT_TRUE(processUntil([this] { return model()->canUndo(); }));
    undo();  // the copy
    EXPECT_TRUE(model()->offersUndo());
    undo();  // the new folder
    EXPECT_FALSE(model()->offersUndo());
    EXPECT_FALSE(std::filesystem::exists(left / "backup"));
}

// At the window's first size the panel has 45 % of the column; a plan that needs more takes it
// from the sidebar, and a plan of eight items then shows whole, without scrolling.
TEST_F(AskRunUndoTest, APlanTakesRoomFromTheSidebar) {
    for (int i = 1; i <= 8; ++i) dir.write("left/report " + std::to_string(i) + ".pdf", "x");
    waitBoth([&] { controller->refreshPanes(); });
    settings->store().setValue(Preferences::askEnabledKey, true);
    model()->setEnabled(true);
    controller->askCommands().setPanelVisible(true);
    controller->window()->resize(1280, 780);
    processFor(20);
    auto* column = controller->askColumn();
    column->giveAskRoom(true);
    const int sidebarBefore = column->dividerPosition();

    model()->setRequest("copy the pdfs to a new folder backup");
    model()->submit();
    ASSERT_TRUE(processUntil([this] { return model()->plan() != nullptr; }));
    QWidget* items = controller->askPanel()->view()->itemsView();
    QScrollArea* answer = nullptr;
    for (QWidget* w = items; w && !answer; w = w->parentWidget()) answer = qobject_cast<QScrollArea*>(w);
    ASSERT_TRUE(answer);
    // The panel grows once the plan is laid out, which a busy machine may take a while to do; the
    // answer then shows whole.
    EXPECT_TRUE(processUntil([&] { return items->isVisible() && column->dividerPosition() < sidebarBefore; }))
        << "the divider stays at " << column->dividerPosition();
    processFor(100);
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(answer->verticalScrollBar()->maximum(), 0) << "with the divider at " << column->dividerPosition();
}
