#include "app/selftest/SelfTestAsk.h"

#include "app/selftest/FakeServers.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/window/AskModel.h"
#include "app/window/AskPanelController.h"
#include "app/window/MainWindowController.h"

#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace varomel::app::SelfTest {

PaneViewController* paneOnLeft(const MainWindowController* controller) {
    return controller->askPane(AskContext::Side::left);
}

PaneViewController* paneOnRight(const MainWindowController* controller) {
    return controller->askPane(AskContext::Side::right);
}

Task<> ask(AskModel* model, std::string request, int status, std::string json) {
    AskPanelController::setTransport(std::make_shared<FakeAskServer>(status, std::move(json)));
    QPointer<AskModel> guard(model);
    model->setRequest(request);
    model->submit();
    co_await waitUntil(5, [&] { return !guard || !guard->isAsking(); });
}

Task<> snapshotPair(QWidget* window, std::string stem) {
    QPointer<QWidget> shown = window;
    for (const char* appearance : {"light", "dark"}) {
        if (!shown) co_return;
        shown->setPalette(std::string(appearance) == "light" ? QPalette() : darkPalette());
        co_await wait(0.4);
        if (shown) snapshot(shown, outputFolder() / (stem + "-" + appearance + ".png"));
    }
    if (shown) shown->setPalette(QPalette());
}

Task<> askChecks(Context context) {
    // Filled in by the checks of the panel, plans, runs and undo; they end by handing over to
    // askEditChecks.
    (void)context;
    co_return;
}

}  // namespace varomel::app::SelfTest
