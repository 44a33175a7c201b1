#pragma once

#include "core/model/Path.h"

#include <string>
#include <vector>

// Starting other programs, and this one again. The program is started directly with its
// arguments, never through a shell, and is not waited for.
namespace varomel::app::Programs {

// False, with the reason in `error`, when the program could not be started.
bool startDetached(const Path& program, const std::vector<Path>& arguments, std::string& error);

// The running executable itself (/proc/self/exe), not argv[0], so a relative start or a changed
// PATH cannot pick another program.
Path runningExecutable();

}  // namespace varomel::app::Programs
