#pragma once

#include "app/tools/ToolWindowHost.h"
#include "core/model/Path.h"
#include "core/tools/BatchRenameRule.h"

#include <QDialog>

#include <optional>
#include <vector>

namespace varomel::app {

class BatchRenameModel;
class BatchRenameView;

// The batch rename window. At most one is open: opening another closes it. It closes itself when
// its run ends, after the host has reloaded the panes.
class BatchRenameWindowController : public QDialog {
    Q_OBJECT
public:
    // Opens the window for `items`, all in `folder`; with a rule, the window starts from it.
    static BatchRenameWindowController* show(const std::vector<Path>& items, const Path& folder,
                                             const ToolWindowHost& host,
                                             const std::optional<BatchRenameRule>& rule = std::nullopt);
    // The open window, or none.
    static BatchRenameWindowController* current();

    BatchRenameModel* model() const { return model_; }
    BatchRenameView* view() const { return view_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape closes the window, as Cancel does.
    void reject() override { close(); }

private:
    BatchRenameWindowController(BatchRenameModel* model, const ToolWindowHost& host);
    ~BatchRenameWindowController() override;

    BatchRenameModel* model_;
    BatchRenameView* view_;
    ToolWindowHost host_;
};

}  // namespace varomel::app
