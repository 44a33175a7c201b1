#include "app/access/FolderAccess.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "core/listing/DirectoryReader.h"
#include "core/model/Error.h"

#include <cstdlib>

namespace varomel::app::SelfTest {

// In a sandboxed run: the sandbox is in force, and a folder that no grant covers is asked for
// instead of failing with an error.
Task<> sandboxChecks(Context context) {
    const Path realHome = FolderAccess::homeDirectory();
    const char* home = std::getenv("HOME");
    const Path processHome = home ? Path(home) : Path();

    bool readable = false;
    bool denied = false;
    try {
        DirectoryReader::read(realHome, false);
        readable = true;
    } catch (const Error& error) {
        denied = error.isPermissionDenied();
    } catch (...) {
    }
    check(processHome.native() != realHome.native(), "Sandbox: process home is the app container");
    if (readable) fail("Sandbox: real home folder is not readable without a grant (it was readable)");
    else check(denied, "Sandbox: real home folder is not readable without a grant");

    DialogAutomation* automation = context.automation;
    PaneViewController* left = context.left;
    const Path back = context.leftFolder;
    const std::size_t noted = automation->prompts.size();
    left->navigate(realHome);
    check(co_await waitUntil(5, [&] { return automation->prompts.size() > noted; }),
          "Sandbox: opening an ungranted folder asks for access");
    check(!automation->prompts.empty() && matchesFormat(automation->prompts.back(), "Grant access to “%@”") &&
              automation->alerts.empty(),
          "Sandbox: access request shown instead of a privacy error");
    co_await wait(0.3);
    check(paneShows(left, back), "Sandbox: declining access keeps the current folder");
}

}  // namespace varomel::app::SelfTest
