#pragma once

#include "core/model/Path.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The self-test's report: the result lines the checks record, the counters, and the finished text
// with its header and summary. Result lines are the system's own English texts, never translated.
namespace varomel::app::SelfTest {

// The lines and counters of one run. Written by the checks on the UI thread; the watchdog reads
// them from its own thread when the UI thread stops turning, hence the lock.
class Report {
public:
    struct Counts {
        std::vector<std::string> lines;
        long long failures = 0;
        long long skipped = 0;
    };

    void pass(const std::string& name);
    void fail(const std::string& name);
    void skip(const std::string& name);
    Counts counts() const;

private:
    mutable std::mutex mutex_;
    Counts counts_;
};

// The report of this process's run.
Report& report();

// "PASS  name" when the condition holds, else "FAIL  name" (counted).
void check(bool condition, const std::string& name);
// "SKIP  name" (counted).
void skip(const std::string& name);
// "FAIL  name" without a condition, for a failure found on the way (counted).
void fail(const std::string& name);

// "12 passed, 0 failed", with ", 1 skipped" when anything was skipped.
std::string summaryLine(const Report::Counts& counts);
// 1 when a check failed or nothing passed, else 0.
int exitStatus(const Report::Counts& counts);

// The report as written: the header lines, an empty line, the result lines, an empty line and the
// summary, joined by line feeds, with none after the last line.
std::string reportText(const std::vector<std::string>& header, const Report::Counts& counts);

// The header: the title with the time of writing, the system, the sandbox and the output folder.
std::vector<std::string> reportHeader(const Path& outputFolder);

// The folder named after the first "--self-test" when there is one that does not start with "--"
// (relative to `currentDirectory`), made with its parents and writable; none otherwise.
std::optional<Path> requestedOutputFolder(const std::vector<std::string>& arguments, const Path& currentDirectory);

// The folder of the report and the snapshots: the requested one, else a new folder
// "VaromelSelfTest-XXXXXX" in `temporaryDirectory` (said on standard error). Decided once, at the
// start of the run, while the environment is still the user's.
Path chooseOutputFolder(const std::vector<std::string>& arguments, const Path& temporaryDirectory);

// The folder chosen for this run (empty until chosen).
const Path& outputFolder();
void setOutputFolder(const Path& folder);

// Writes a file whole or not at all: a temporary file beside it, synced, then renamed over it.
// The path is taken as bytes (a folder name need not be UTF-8). Makes the folder when needed.
bool writeFileAtomically(const Path& file, std::string_view data);

// Writes the report into "self-test-report.txt" in the output folder (atomically; a failure is
// ignored) and prints it to standard output with a line feed after it. Safe on any thread.
void writeReport(const Report::Counts& counts);

}  // namespace varomel::app::SelfTest
