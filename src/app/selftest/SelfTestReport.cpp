/*
 * Collects the results of a run and turns them into the report file, the printed text and the exit
 * status. Checks append lines to the one Report under its lock; counts() hands out a copy, from
 * which the summary, the status and the text are derived without the lock. The output folder is
 * chosen and stored with setOutputFolder() before writeReport() uses it.
 */
#include "app/selftest/SelfTestReport.h"

#include "app/access/FolderAccess.h"
#include "core/localization/DisplayText.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QSysInfo>
#include <QTimeZone>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace varomel::app::SelfTest {

// Passes have no counter of their own; passed() derives them from the number of lines.
void Report::pass(const std::string& name) {
    std::lock_guard lock(mutex_);
    counts_.lines.push_back("PASS  " + name);
}

// Line and counter change under one lock. A copy taken between the two would count the failure as
// a pass.
void Report::fail(const std::string& name) {
    std::lock_guard lock(mutex_);
    counts_.lines.push_back("FAIL  " + name);
    ++counts_.failures;
}

void Report::skip(const std::string& name) {
    std::lock_guard lock(mutex_);
    counts_.lines.push_back("SKIP  " + name);
    ++counts_.skipped;
}

// The copy is complete before the lock is released, so the caller can format it while checks go on
// recording.
Report::Counts Report::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

// Created on first use, once even if two threads call together, and never deleted, so no
// destructor runs at exit.
Report& report() {
    static Report* theReport = new Report();  // the watchdog may read it while the process ends
    return *theReport;
}

void check(bool condition, const std::string& name) {
    if (condition) report().pass(name);
    else report().fail(name);
}

void skip(const std::string& name) { report().skip(name); }
void fail(const std::string& name) { report().fail(name); }

namespace {
// Every line is a pass, a failure or a skip: 5 lines with 1 failure and 1 skip give 3. The size is
// made signed before subtracting.
long long passed(const Report::Counts& counts) {
    return static_cast<long long>(counts.lines.size()) - counts.failures - counts.skipped;
}
}  // namespace

std::string summaryLine(const Report::Counts& counts) {
    std::string line = std::to_string(passed(counts)) + " passed, " + std::to_string(counts.failures) + " failed";
    if (counts.skipped > 0) line += ", " + std::to_string(counts.skipped) + " skipped";
    return line;
}

// A run with nothing but skips, or with no lines, gives 1, so it cannot look like a success.
int exitStatus(const Report::Counts& counts) { return counts.failures > 0 || passed(counts) <= 0 ? 1 : 0; }

std::string reportText(const std::vector<std::string>& header, const Report::Counts& counts) {
    std::string text;
    for (const auto& line : header) text += line + "\n";
    text += "\n";
    for (const auto& line : counts.lines) text += line + "\n";
    text += "\n";
    text += summaryLine(counts);
    return text;
}

// The "+0000" is fixed text and holds because the time is taken in UTC. The platform is named only
// when a GUI application object exists.
std::vector<std::string> reportHeader(const Path& folder) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::string system = QSysInfo::prettyProductName().toStdString();
    system += ", kernel " + QSysInfo::kernelVersion().toStdString();
    system += ", running as " + QSysInfo::currentCpuArchitecture().toStdString();
    system += ", Qt " + std::string(qVersion());
    if (qGuiApp) system += ", platform " + QGuiApplication::platformName().toStdString();
    return {"Varomel UI self-test — " + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000")).toStdString(), system,
            std::string("Sandbox: ") + (FolderAccess::isSandboxed() ? "on" : "off"),
            "Output folder: " + DisplayText::visibleText(folder.native())};
}

// The first "--self-test" decides: each path after it returns, so a later one is not looked at.
std::optional<Path> requestedOutputFolder(const std::vector<std::string>& arguments, const Path& currentDirectory) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != "--self-test") continue;
        if (i + 1 >= arguments.size() || arguments[i + 1].empty() || arguments[i + 1].rfind("--", 0) == 0)
            return std::nullopt;
        Path folder(arguments[i + 1]);
        if (folder.is_relative()) folder = currentDirectory / folder;
        std::error_code ignored;
        // The error is ignored because the test below decides. Making entries in a folder takes
        // both write and search permission, hence the two flags.
        std::filesystem::create_directories(folder, ignored);
        if (!std::filesystem::is_directory(folder, ignored) || ::access(folder.c_str(), W_OK | X_OK) != 0)
            return std::nullopt;
        return folder;
    }
    return std::nullopt;
}

Path chooseOutputFolder(const std::vector<std::string>& arguments, const Path& temporaryDirectory) {
    std::error_code ec;
    // Without a readable current directory, relative requests are resolved against "/".
    const Path current = std::filesystem::current_path(ec);
    if (auto requested = requestedOutputFolder(arguments, ec ? Path("/") : current)) return *requested;
    std::string pattern = (temporaryDirectory / "VaromelSelfTest-XXXXXX").native();
    // mkdtemp fills in the X's in place, so the pattern then holds the real name. When it fails,
    // the temporary directory itself serves.
    Path folder = ::mkdtemp(pattern.data()) ? Path(pattern) : temporaryDirectory;
    std::fprintf(stderr, "Self-test report folder: %s\n", DisplayText::visibleText(folder.native()).c_str());
    return folder;
}

namespace {
Path& chosenFolder() {
    static Path* folder = new Path();
    return *folder;
}
}  // namespace

const Path& outputFolder() { return chosenFolder(); }
void setOutputFolder(const Path& folder) { chosenFolder() = folder; }

bool writeFileAtomically(const Path& file, std::string_view data) {
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    // Beside the target because rename replaces atomically only within one file system.
    std::string temporary = (file.parent_path() / ("." + file.filename().native() + ".XXXXXX")).native();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    bool ok = true;
    // write may take only part of the data, so the loop continues from what is done. An
    // interrupted call is repeated; a result of zero counts as failure, which keeps the loop from
    // spinning.
    for (std::size_t done = 0; ok && done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // mkstemp makes the file private to its owner; this lets others read it. In these three lines
    // the call stands before "&& ok", so the descriptor is closed even after an earlier failure.
    ok = ::fchmod(fd, 0644) == 0 && ok;
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

void writeReport(const Report::Counts& counts) {
    const std::string text = reportText(reportHeader(outputFolder()), counts);
    writeFileAtomically(outputFolder() / "self-test-report.txt", text);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    // Pushes the text out now, without relying on a normal exit to empty the buffer.
    std::fflush(stdout);
}

}  // namespace varomel::app::SelfTest
