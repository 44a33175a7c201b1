#include "app/shell/CommandLineText.h"

#include "app/commands/ShortcutGuide.h"
#include "app/platform/QtSettingsStore.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/LaunchArguments.h"
#include "app/tools/FeedbackModel.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"

#include <algorithm>
#include <set>
#include <memory>

namespace varomel::app::CommandLineText {

namespace {

bool has(const std::vector<std::string>& arguments, const std::string& option) {
    return arguments.size() > 1 && std::find(arguments.begin() + 1, arguments.end(), option) != arguments.end();
}

// Qt's own options, which it takes out of the arguments when the application object is made; it
// accepts them with one dash or two. The first take a value as the next argument.
const std::set<std::string> qtOptionsWithValue{"platform", "platformpluginpath", "platformtheme", "plugin",
                                               "qwindowgeometry", "geometry", "qwindowicon", "qwindowtitle",
                                               "session", "stylesheet", "style", "display", "name", "title",
                                               "visual", "fontengine"};
const std::set<std::string> qtFlags{"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

std::optional<std::string> qtOption(const std::string& argument) {
    std::string name = argument.substr(argument.rfind("--", 0) == 0 ? 2 : 1);
    name = name.substr(0, name.find('='));
    if (qtOptionsWithValue.count(name) || qtFlags.count(name) || name == "qmljsdebugger") return name;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> refusal(const std::vector<std::string>& arguments) {
    static const std::string direction = "--layout-direction";
    std::size_t folders = 0;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || a.empty() || a[0] != '-') {  // a folder, or a file URI
            // Two panes: a third folder would be dropped without a word.
            if (++folders > 2) return L("Only two folders can be opened, one in each pane; “%@” is a third.", a);
            continue;
        }
        if (a == "--self-test" || a == "--showcase") {
            // The folder after a test mode receives its report; it opens no pane.
            if (i + 1 < arguments.size() && arguments[i + 1].rfind("--", 0) != 0) ++i;
            continue;
        }
        if (a == "--with-sidebar" || a == "--with-video" || a == "--print-shortcuts" || a == "--help" || a == "-h" ||
            a == "--version")
            continue;
        if (a == direction || a.rfind(direction + "=", 0) == 0) {
            const bool joined = a != direction;
            if (!joined && i + 1 >= arguments.size()) return L("%@ needs a value.", direction);
            const std::string value = joined ? a.substr(direction.size() + 1) : arguments[++i];
            if (value != "ltr" && value != "rtl") return L("%@ takes ltr or rtl, not “%@”.", direction, value);
            continue;
        }
        if (auto name = qtOption(a)) {
            const bool takesNext = qtOptionsWithValue.count(*name) && a.find('=') == std::string::npos;
            if (takesNext && ++i >= arguments.size()) return L("%@ needs a value.", a);
            continue;
        }
        return L("Unknown option “%@”.", a);
    }
    return std::nullopt;
}

std::string help() {
    // Options stay as typed in every language; what they do is translated.
    const std::vector<std::pair<std::string, std::string>> options{
        {"--print-shortcuts", L("Prints the list of keyboard shortcuts as Markdown.")},
        {"--self-test [FOLDER]", L("Tries every window as a user would and writes a report into the folder.")},
        {"--showcase [FOLDER] [--with-sidebar] [--with-video]", L("Writes pictures of the windows into the folder.")},
        {"--layout-direction=ltr|rtl", L("Lays the windows out left to right or right to left for this run.")},
        {"-h, --help", L("Prints this help.")},
        {"--version", L("Prints the version.")}};
    std::string text = "varomel [OPTION]… [--] [FOLDER] [FOLDER]\n" +
                       L("Opens the first folder in the left pane and the second in the right pane.") + "\n" +
                       L("After “--” every argument is a folder, even one whose name starts with “-”.") + "\n";
    for (const auto& [option, meaning] : options) text += "\n  " + option + "\n      " + meaning + "\n";
    return text;
}

std::string version() { return "Varomel " + FeedbackModel::appVersion() + "\n"; }

std::optional<std::string> refusedWithUsage(const std::vector<std::string>& arguments) {
    if (!refusal(arguments)) return std::nullopt;
    AppDelegate::chooseInterfaceLanguage(Settings(std::make_shared<QtSettingsStore>()));
    return "varomel: " + *refusal(arguments) + "\n\n" + help();
}

std::optional<std::string> printed(const std::vector<std::string>& all) {
    // An argument that can't be understood is said, not passed over for the one that can.
    if (refusal(all)) return std::nullopt;
    const auto arguments = LaunchArguments::options(all);
    const bool shortcuts = has(arguments, "--print-shortcuts");
    const bool helping = has(arguments, "--help") || has(arguments, "-h");
    if (!shortcuts && !helping && !has(arguments, "--version")) return std::nullopt;
    // The settings choose the language (and the pseudo-language); reading them needs no display.
    AppDelegate::chooseInterfaceLanguage(Settings(std::make_shared<QtSettingsStore>()));
    if (shortcuts) return ShortcutGuide::markdown();
    return helping ? help() : version();
}

}  // namespace varomel::app::CommandLineText
