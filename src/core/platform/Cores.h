#pragma once

namespace varomel {

// The processors this process may run on: fewer than the machine has when a container or the
// user limits it, and threads beyond them only take turns with each other. At least one.
unsigned usableCores();

}  // namespace varomel
