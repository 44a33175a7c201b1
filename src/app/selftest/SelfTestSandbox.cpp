#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "core/listing/DirectoryReader.h"

#include <filesystem>

namespace varomel::app::SelfTest {

namespace fs = std::filesystem;

// In a sandboxed run: a folder that the process may not read and that no grant covers is asked
// for instead of failing with an error, and declining leaves the pane where it was. The run never
// looks outside its own home, so the folder closed to it is one of the fixture's, its permissions
// taken away; the real home folder is not tried.
Task<> sandboxChecks(Context context) {
    const Path closed = context.fixture / "Closed";
    std::error_code ec;
    fs::create_directory(closed, ec);
    writeFile(closed / "inside.txt", "inside\n");
    fs::permissions(closed, fs::perms::none, ec);
    bool readable = false;
    try {
        DirectoryReader::read(closed, false);
        readable = true;
    } catch (...) {
    }
    if (readable) {
        fs::remove_all(closed, ec);
        skip("Sandbox: not checked, this process reads folders whatever their permissions (it has the rights of "
             "root), so no folder in the run’s own home can be closed to it");
        co_return;
    }

    DialogAutomation* automation = context.automation;
    PaneViewController* left = context.left;
    const Path back = context.leftFolder;
    const std::size_t noted = automation->prompts.size();
    left->navigate(closed);
    check(co_await waitUntil(5, [&] { return automation->prompts.size() > noted; }),
          "Sandbox: opening an ungranted folder asks for access");
    check(!automation->prompts.empty() && matchesFormat(automation->prompts.back(), "Grant access to “%@”") &&
              automation->alerts.empty(),
          "Sandbox: access request shown instead of a privacy error");
    co_await wait(0.3);
    check(paneShows(left, back), "Sandbox: declining access keeps the current folder");
    fs::permissions(closed, fs::perms::owner_all, ec);
    fs::remove_all(closed, ec);
}

}  // namespace varomel::app::SelfTest
