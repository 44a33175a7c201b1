#pragma once

namespace varomel::app {

// Gives the core the types of an item from the desktop's MIME database (shared-mime-info): the
// types its name suggests and the type its first bytes show, each with its ancestors.
void installMimeFileTypes();

}  // namespace varomel::app
