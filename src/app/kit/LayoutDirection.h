#pragma once

#include <Qt>

#include <optional>
#include <string>
#include <vector>

// The interface runs right to left for Hebrew and Arabic. The direction is decided once, at
// start-up, from the language the interface will use; the command line may force it either way
// ("--layout-direction=rtl" or "--layout-direction=ltr", or Qt's own "-reverse"), and then wins.
namespace varomel::app::LayoutDirection {

// The direction the command line asks for, if any.
std::optional<Qt::LayoutDirection> commandLineChoice(const std::vector<std::string>& arguments);

// True for languages written right to left ("he", "ar", "ar-EG", …), by the locale data.
bool isRightToLeftLanguage(const std::string& language);

// The direction of this run: the command line's choice, else the language's.
Qt::LayoutDirection prepare(const std::vector<std::string>& arguments, const std::string& language);

// Makes the application and the display of names and paths follow `direction`. Needs the
// application object.
void apply(Qt::LayoutDirection direction);

}  // namespace varomel::app::LayoutDirection
