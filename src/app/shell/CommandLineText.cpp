#include "app/shell/CommandLineText.h"

#include "app/commands/ShortcutGuide.h"
#include "app/platform/QtSettingsStore.h"
#include "app/shell/AppDelegate.h"
#include "app/tools/FeedbackModel.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"

#include <algorithm>
#include <memory>

namespace varomel::app::CommandLineText {

namespace {

bool has(const std::vector<std::string>& arguments, const std::string& option) {
    return arguments.size() > 1 && std::find(arguments.begin() + 1, arguments.end(), option) != arguments.end();
}

}  // namespace

std::string help() {
    // Options stay as typed in every language; what they do is translated.
    const std::vector<std::pair<std::string, std::string>> options{
        {"--print-shortcuts", L("Prints the list of keyboard shortcuts as Markdown.")},
        {"--self-test [FOLDER]", L("Tries every window as a user would and writes a report into the folder.")},
        {"--showcase [FOLDER] [--with-sidebar] [--with-video]", L("Writes pictures of the windows into the folder.")},
        {"--layout-direction=ltr|rtl", L("Lays the windows out left to right or right to left for this run.")},
        {"--help", L("Prints this help.")},
        {"--version", L("Prints the version.")}};
    std::string text = "varomel [FOLDER] [FOLDER]\n" +
                       L("Opens the first folder in the left pane and the second in the right pane.") + "\n";
    for (const auto& [option, meaning] : options) text += "\n  " + option + "\n      " + meaning + "\n";
    return text;
}

std::string version() { return "Varomel " + FeedbackModel::appVersion() + "\n"; }

std::optional<std::string> printed(const std::vector<std::string>& arguments) {
    const bool shortcuts = has(arguments, "--print-shortcuts");
    const bool helping = has(arguments, "--help");
    if (!shortcuts && !helping && !has(arguments, "--version")) return std::nullopt;
    // The settings choose the language (and the pseudo-language); reading them needs no display.
    Preferences::setStore(std::make_shared<QtSettingsStore>());
    AppDelegate::chooseInterfaceLanguage();
    if (shortcuts) return ShortcutGuide::markdown();
    return helping ? help() : version();
}

}  // namespace varomel::app::CommandLineText
