#pragma once

#include <string>

// Qt's own texts (the standard buttons, the file dialog, the context menus of text fields) in the
// interface language, from the translations the system's Qt ships; key names ("Strg" in German,
// "Ctrl" in Hebrew) from the application's own tables, one way for all keys of a language.
namespace varomel::app::QtTranslations {

// Replaces the translations installed before; English needs none. Qt's controls also take the
// language's digits (the default locale). True when Qt's translations for the language were found
// and installed. Needs the application object.
bool install(const std::string& language);

}  // namespace varomel::app::QtTranslations
