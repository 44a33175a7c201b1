#pragma once

#include "app/ask/AskModel.h"
#include "app/ask/AskView.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace varomel::app {

// The Ask panel below the sidebar: owns its model and view, keeps the model's on/off state in step
// with the settings. Its requests go through the transport its services give.
class AskPanelController : public QObject {
    Q_OBJECT
public:
    AskPanelController(const Path& folder, std::shared_ptr<Settings> settings,
                       AskModel::Services services = AskModel::defaultServices(), QObject* parent = nullptr);
    ~AskPanelController() override;

    AskModel* model() const { return model_; }
    // Made with the controller; the sidebar column takes it as its lower part.
    AskView* view() const { return view_; }

private:
    void preferencesDidChange();

    AskModel* model_;
    QPointer<AskView> view_;
};

}  // namespace varomel::app
