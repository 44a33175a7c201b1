/*
 * Keeps one process-wide provider behind a mutex, and lets it be replaced while lookups are
 * running.
 */
#include "core/model/TypeRegistry.h"

#include <memory>
#include <mutex>

namespace varomel::TypeRegistry {

namespace {
std::mutex& lock() {
    static std::mutex m;
    return m;
}
std::shared_ptr<const DescriptionProvider>& current() {
    static std::shared_ptr<const DescriptionProvider> p;
    return p;
}
}  // namespace

void setDescriptionProvider(DescriptionProvider provider) {
    // An empty function is stored as null, which description() takes as no provider.
    auto p = provider ? std::make_shared<const DescriptionProvider>(std::move(provider)) : nullptr;
    std::lock_guard guard(lock());
    current() = std::move(p);
}

std::optional<std::string> description(const std::string& extension) {
    std::shared_ptr<const DescriptionProvider> p;
    {
        std::lock_guard guard(lock());
        // The copied pointer keeps this provider alive if another thread replaces it, and lets the
        // call below run without the lock.
        p = current();
    }
    if (!p || extension.empty()) return std::nullopt;
    auto d = (*p)(extension);
    if (d && d->empty()) return std::nullopt;
    return d;
}

}  // namespace varomel::TypeRegistry
