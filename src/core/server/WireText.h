#pragma once

#include "core/model/Uuid.h"

#include <cstddef>
#include <string>
#include <string_view>

// Measuring and cutting the texts that go to the server. A "character" is what a reader sees as
// one (an extended grapheme cluster); limits that the server enforces count UTF-16 code units.
namespace varomel::WireText {

// Its length in UTF-16 code units; a byte that is not part of valid UTF-8 counts as one unit.
std::size_t utf16Length(std::string_view text);

// Its first `count` characters; a shorter text whole. Bytes are never changed, only cut at the
// end of a character.
std::string firstCharacters(std::string_view text, std::size_t count);

bool isValidUtf8(std::string_view text);

// An install ID as the server takes it: the standard form in lower case.
std::string lowerCasedId(const Uuid& id);

}  // namespace varomel::WireText
