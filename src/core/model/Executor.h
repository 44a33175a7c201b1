#pragma once

#include <functional>

namespace varomel {

// Runs a task where its caller wants results delivered (the app posts it to the UI thread's event
// loop; tests queue it or run it at once).
using Executor = std::function<void(std::function<void()>)>;

}  // namespace varomel
