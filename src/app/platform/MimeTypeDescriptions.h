#pragma once

namespace varomel::app {

// Fills the core's type registry from the desktop's MIME database (shared-mime-info).
void installMimeTypeDescriptions();

}  // namespace varomel::app
