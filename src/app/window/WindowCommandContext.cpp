/*
 * Ties a started job to the panes: when it ends, the destinations of the completed items in its
 * report become the selection to restore after the refresh.
 */
#include "app/window/WindowCommandContext.h"

#include "app/pane/PaneViewController.h"

#include <QPointer>

namespace varomel::app {

Job* WindowCommandContext::refreshWhenEnded(Job* job, const Path& into, const PaneViewController* preferred) const {
    // Chosen before the job ends and held weakly: if the pane is destroyed meanwhile, `refresh`
    // gets a null pane.
    QPointer<PaneViewController> pane(panes.paneShowing(into, preferred));
    QObject::connect(job, &Job::ended, window, [refresh = refreshAfterOperation, pane](const OperationReport& report) {
        refresh(destinationsOf(report), pane.data());
    });
    return job;
}

std::vector<Path> WindowCommandContext::urlsOf(const std::vector<FileItem>& items) {
    std::vector<Path> urls;
    for (const auto& item : items) urls.push_back(item.url());
    return urls;
}

std::vector<Path> WindowCommandContext::destinationsOf(const OperationReport& report) {
    std::vector<Path> out;
    for (const auto& item : report.completed) out.push_back(item.destination);
    return out;
}

}  // namespace varomel::app
