/*
 * Holds the table of offered interface languages, built on the first call and handed out by
 * reference to the same object afterwards.
 */
#include "core/settings/Preferences.h"

namespace varomel::Preferences {

const std::vector<std::pair<std::string, std::string>>& appLanguages() {
    static const std::vector<std::pair<std::string, std::string>> languages = {
        {"en", "English"}, {"he", "עברית"},    {"ar", "العربية"}, {"de", "Deutsch"},
        {"es", "Español"}, {"fr", "Français"}, {"ru", "Русский"}};
    return languages;
}

}  // namespace varomel::Preferences
