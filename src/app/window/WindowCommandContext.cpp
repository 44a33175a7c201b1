#include "app/window/WindowCommandContext.h"

namespace varomel::app {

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
