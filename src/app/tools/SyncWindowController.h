#pragma once

#include "app/tools/ToolWindowHost.h"
#include "core/model/Path.h"

#include <QDialog>

namespace varomel::app {

class SyncModel;
class SyncView;

// The Sync Folders window. At most one is open. Opening it again while it compares or syncs only
// brings it forward; otherwise the open one is replaced. It cannot be closed while a sync runs,
// and closing it stops a comparison.
class SyncWindowController : public QDialog {
    Q_OBJECT
public:
    // Opens the window for the two folders and gives its model, or none when a busy window was
    // only brought forward.
    static SyncModel* show(const Path& left, const Path& right, const ToolWindowHost& host);
    // The open window, or none.
    static SyncWindowController* current();

    SyncModel* model() const { return model_; }
    SyncView* view() const { return view_; }

    static constexpr const char* frameKey = "SyncFolders";

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Escape stops what runs; it never closes the window.
    void reject() override;

private:
    explicit SyncWindowController(SyncModel* model);
    ~SyncWindowController() override;

    SyncModel* model_;
    SyncView* view_;
};

}  // namespace varomel::app
