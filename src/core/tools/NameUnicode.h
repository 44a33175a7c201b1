#pragma once

#include <unicode/unistr.h>

#include <string>
#include <string_view>

// Names are bytes. To run Unicode services (patterns, case mapping, normalisation) over a name
// without losing a byte, every byte that is not part of valid UTF-8 travels as a lone low
// surrogate U+DC80…U+DCFF, which valid UTF-8 can never hold, and becomes its byte again on the
// way back.
namespace varomel::NameUnicode {

icu::UnicodeString toUnicode(std::string_view name);
std::string toName(const icu::UnicodeString& text);

}  // namespace varomel::NameUnicode
