/*
 * Settles the interface direction in two steps: prepare() works it out from the arguments and the
 * language and changes nothing, then apply() sets it both on Qt and on the display of names and
 * paths, so that the two agree.
 */
#include "app/kit/LayoutDirection.h"

#include "core/localization/DisplayText.h"

#include <QGuiApplication>

#include <unicode/uloc.h>

namespace varomel::app::LayoutDirection {

namespace {

std::optional<Qt::LayoutDirection> parseDirection(const std::string& value) {
    if (value == "rtl") return Qt::RightToLeft;
    if (value == "ltr") return Qt::LeftToRight;
    return std::nullopt;
}

}  // namespace

std::optional<Qt::LayoutDirection> commandLineChoice(const std::vector<std::string>& arguments) {
    static const std::string option = "--layout-direction";
    for (size_t i = 0; i < arguments.size(); ++i) {
        const auto& a = arguments[i];
        if (a == "--") break;  // folders follow
        if (a == "-reverse") return Qt::RightToLeft;
        // The first option found ends the search, even with an unknown value: "--layout-direction
        // up -reverse" gives no choice, and prepare() falls back on the language. Without a value
        // after it, the option is passed over.
        if (a == option && i + 1 < arguments.size()) return parseDirection(arguments[i + 1]);
        // Cutting past the "=" leaves "rtl" of "--layout-direction=rtl".
        if (a.rfind(option + "=", 0) == 0) return parseDirection(a.substr(option.size() + 1));
    }
    return std::nullopt;
}

bool isRightToLeftLanguage(const std::string& language) {
    if (language.empty()) return false;
    return uloc_isRightToLeft(language.c_str()) != 0;
}

Qt::LayoutDirection prepare(const std::vector<std::string>& arguments, const std::string& language) {
    if (auto chosen = commandLineChoice(arguments)) return *chosen;
    return isRightToLeftLanguage(language) ? Qt::RightToLeft : Qt::LeftToRight;
}

void apply(Qt::LayoutDirection direction) {
    QGuiApplication::setLayoutDirection(direction);
    DisplayText::setInterfaceIsRightToLeft(direction == Qt::RightToLeft);
}

}  // namespace varomel::app::LayoutDirection
