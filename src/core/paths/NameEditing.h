#pragma once

#include <string>

namespace varomel::NameEditing {

// What a field that proposed `original` (a name or a path, shown there in its visible form, see
// DisplayText::visibleName) holds once the user is done with it, as bytes. Every character or
// escape that still stands as it was shown, at the start or at the end of the text, keeps the
// bytes it stood for; whatever the user changed between them is taken as typed. So an untouched
// proposal gives `original` back, and an edited one keeps the bytes of the parts left alone.
std::string edited(const std::string& original, const std::string& typed);

}  // namespace varomel::NameEditing
