#include "app/errors/ErrorPresenter.h"

#include "app/kit/Dialogs.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/model/Error.h"

#include <QWidget>

#include <algorithm>

namespace varomel::app::ErrorPresenter {

namespace {

constexpr std::size_t listedFailures = 8;

// The window does not change how the alert runs: always application-modal, never a sheet. A
// window that is no longer shown (a tool window closes as its job ends, and goes away with what
// it holds) would take the alert with it unseen: the alert then stands on its own.
void run(const Dialogs& dialogs, const Alert& alert, QWidget* window, Done done) {
    dialogs.alert(alert.headline, alert.body, std::move(done), window && window->isVisible() ? window : nullptr,
                  alert.details);
}

// What the work came to, as a person counts it.
std::string tallyText(const OperationReport::Tally& tally) {
    using Work = OperationReport::Tally::Work;
    auto done = static_cast<long long>(tally.done);
    auto total = static_cast<long long>(tally.total);
    switch (tally.work) {
    case Work::copied: return L("%lld of %lld items copied.", done, total);
    case Work::moved: return L("%lld of %lld items moved.", done, total);
    case Work::renamed: return L("%lld of %lld items renamed.", done, total);
    case Work::trashed: return L("%lld of %lld items moved to the Trash.", done, total);
    case Work::extracted: return L("%lld of %lld items extracted.", done, total);
    case Work::putBack: return L("%lld of %lld items put back.", done, total);
    case Work::undone: return L("%lld of %lld items undone.", done, total);
    case Work::archived: break;
    }
    return L("%lld of %lld items added to the archive.", done, total);
}

// Which answer left how many items out, each in the words of its button.
void skipLines(const OperationReport::SkipsByAnswer& skips, std::vector<std::string>& lines) {
    if (skips.skip > 0) lines.push_back(L("Skipped by “%@”: %lld.", L("Skip"), static_cast<long long>(skips.skip)));
    if (skips.replaceIfOlder > 0)
        lines.push_back(L("Skipped by “%@” (the existing item was not older): %lld.", L("Replace if Older"),
                          static_cast<long long>(skips.replaceIfOlder)));
    if (skips.replaceIfDifferent > 0)
        lines.push_back(L("Skipped by “%@” (same size and date): %lld.", L("Replace if Different"),
                          static_cast<long long>(skips.replaceIfDifferent)));
}

Alert withExplanation(Alert alert) {
    alert.body += "\n\n" + permissionExplanation();
    return alert;
}

}  // namespace

std::string permissionExplanation() {
    // The command is an argument, so that it reads left to right inside a right-to-left sentence.
    return L("Your user account may not be allowed to use this location. Check the owner and the permissions of the "
             "item and of the folders that contain it (in its properties, or with “%@” in a terminal). Removable "
             "and network volumes may also be mounted read-only or for another user: check the options they were "
             "mounted with.",
             "ls -l");
}

std::optional<Alert> reportAlert(const OperationReport& report, const std::string& verb) {
    // Items an answer left where they were are said too: a Replace if Older or Replace if
    // Different that replaced nothing would otherwise look like a copy that did all it was asked.
    const auto& byAnswer = report.skipsByAnswer;
    if (report.failures.empty() && !report.abortReason && report.notes.empty() && !byAnswer.any()) return std::nullopt;

    Alert alert;
    if (report.abortReason) alert.headline = L("%@ stopped before finishing.", verb);
    else if (report.failures.empty()) alert.headline = L("%@ finished.", verb);
    else alert.headline = L("%@ finished with %lld problems.", verb, static_cast<long long>(report.failures.size()));

    std::vector<std::string> lines;
    if (report.abortReason) lines.push_back(*report.abortReason);
    for (const auto& note : report.notes) lines.push_back(note);
    if (report.tally) {
        // The headline already counts the problems, and the list below names them.
        std::string counts = tallyText(*report.tally);
        if (!report.skipped.empty()) counts += " " + L("Skipped: %lld.", static_cast<long long>(report.skipped.size()));
        lines.push_back(counts);
        skipLines(byAnswer, lines);
    } else {
        lines.push_back(L("Completed: %lld. Skipped: %lld. Failed: %lld.", static_cast<long long>(report.completed.size()),
                          static_cast<long long>(report.skipped.size()), static_cast<long long>(report.failures.size())));
        skipLines(byAnswer, lines);
    }
    if (report.cancelled) lines.push_back(L("The operation was cancelled."));
    for (std::size_t i = 0; i < report.failures.size() && i < listedFailures; ++i)
        lines.push_back("\u2022 " + DisplayText::visibleText(report.failures[i].message()));
    if (report.failures.size() > listedFailures) {
        lines.push_back(L("…and %lld more.", static_cast<long long>(report.failures.size() - listedFailures)));
        for (std::size_t i = 0; i < report.failures.size(); ++i)
            alert.details += (i ? "\n" : "") + ("\u2022 " + DisplayText::visibleText(report.failures[i].message()));
    }
    if (report.advice) lines.push_back("\n" + *report.advice);
    bool refused = std::any_of(report.failures.begin(), report.failures.end(),
                               [](const ItemFailure& f) { return f.isPermissionDenied(); });
    if (refused) lines.push_back("\n" + permissionExplanation());

    for (std::size_t i = 0; i < lines.size(); ++i) alert.body += (i ? "\n" : "") + lines[i];
    return alert;
}

Alert navigationAlert(const std::exception& error, const std::filesystem::path& url) {
    auto name = lastPathComponent(url.native());
    name = DisplayText::visibleName(name.empty() ? url.native() : name);
    if (isPermissionDenied(error))
        return withExplanation({L("Varomel doesn’t have permission to open “%@”.", name),
                                DisplayText::displayPath(url.native())});
    return {L("“%@” couldn’t be opened.", name), error.what()};
}

void presentMessage(const Dialogs& dialogs, const std::string& title, const std::string& detail, QWidget* window,
                    Done done) {
    run(dialogs, {title, detail}, window, std::move(done));
}

void presentError(const Dialogs& dialogs, const std::exception& error, const std::string& title, QWidget* window,
                  Done done) {
    Alert alert{title, error.what()};
    run(dialogs, isPermissionDenied(error) ? withExplanation(alert) : alert, window, std::move(done));
}

void presentNavigationError(const Dialogs& dialogs, const std::exception& error, const std::filesystem::path& url,
                            QWidget* window, Done done) {
    run(dialogs, navigationAlert(error, url), window, std::move(done));
}

void presentReport(const Dialogs& dialogs, const OperationReport& report, const std::string& verb, QWidget* window,
                   Done done) {
    if (auto alert = reportAlert(report, verb)) run(dialogs, *alert, window, std::move(done));
    else if (done) done();
}

}  // namespace varomel::app::ErrorPresenter
