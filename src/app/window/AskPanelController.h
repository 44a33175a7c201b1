#pragma once

#include "app/window/AskModel.h"
#include "app/window/AskView.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace varomel {
class ServerTransport;
}

namespace varomel::app {


// The Ask panel below the sidebar: owns its model and view, keeps the model's on/off state in step
// with the settings, and holds the one transport every Ask request goes through.
class AskPanelController : public QObject {
    Q_OBJECT
public:
    explicit AskPanelController(const Path& folder, AskModel::Services services = AskModel::defaultServices(),
                                QObject* parent = nullptr);
    ~AskPanelController() override;

    AskModel* model() const { return model_; }
    // Made with the controller; the sidebar column takes it as its lower part.
    AskView* view() const { return view_; }

    // HTTPS to the Ask endpoint (20 s) until replaced; the self-test, the showcase and tests put
    // transports of fixed replies here. Read once for each request.
    static std::shared_ptr<ServerTransport> transport();
    static void setTransport(std::shared_ptr<ServerTransport> transport);

private:
    void preferencesDidChange();

    AskModel* model_;
    QPointer<AskView> view_;
};

}  // namespace varomel::app
