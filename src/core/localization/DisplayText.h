#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace varomel::DisplayText {

// Every name, path, message and size that reaches the screen goes through here. Texts are
// UTF-8; names are bytes as the file system gives them, so a byte that is not part of valid
// UTF-8 is shown as a visible escape ("‹\xFF›"), never as U+FFFD: two names never look alike.
// Every escape opens with "‹", so a name's own "‹" is escaped as well ("‹U+2039›"): a name that
// holds the text of an escape shows differently from one holding what the escape stands for.
// A shown name goes back to its bytes through NameEditing, which knows every escape.

std::string visibleName(const std::string& name);
std::string visibleText(const std::string& text);
bool mayReorder(const std::string& text);
std::string isolatedPath(const std::string& path);
std::string isolatedArgument(const std::string& text);
std::string displayPath(const std::string& path);
// The text with every isolated path in it (of displayPath or isolatedArgument) made a piece that
// a line breaks inside only after a "/" between two of its parts: in a wrapped right-to-left
// sentence a path split at a space or a hyphen would read in the wrong order, and one split
// anywhere mid-name ("Projec|ts"). Spaces in it become no-break spaces, a zero-width space follows
// each such "/" and a word joiner each other "/", hyphen, dash and "…"; nothing else changes.
std::string wholePaths(const std::string& text);
// The name as one piece a line never breaks inside: its spaces no-break spaces, a word joiner
// after each "/", hyphen, dash and "…" of it.
std::string unbrokenName(const std::string& name);

// A sentence that quotes something typed left to right (a pattern such as "abc.*" or
// "*.tmp; node_modules") with that part kept in the order it is typed under a right-to-left
// interface, where its "*" would otherwise move to the other end ("*.abc"). Unchanged left to
// right, or when the sentence does not hold it.
std::string withTypedExample(const std::string& sentence, const std::string& example);

// What a sentence or a list line quotes of a name or a path that may be hundreds of bytes long:
// the visible form (visibleName, displayPath), shortened in the middle with "…" when it is longer
// than `limit` characters, so that its start and its end (the extension) both stay in view. A
// character is a grapheme cluster, a wide one counts two, and the visible code of an invisible
// character or of a byte that is not UTF-8 counts as long as it shows and is never cut.
constexpr std::size_t shortNameLimit = 60;
constexpr std::size_t shortPathLimit = 80;
std::string shortenedName(const std::string& name, std::size_t limit = shortNameLimit);
std::string shortenedPath(const std::string& path, std::size_t limit = shortPathLimit);

// An integer in the digits of `locale`, an ICU locale identifier ("en", "ar_EG", …), ungrouped.
std::string digits(std::int64_t value, const std::string& locale);

// The one form of a size wherever one is shown (lists, breakdown, status line, progress,
// messages): decimal units (1 KB = 1000 bytes), "999 bytes", "15 KB", "1.5 MB", "2.34 GB", in the
// interface language's digits, separators and unit names. Safe on any thread.
std::string byteCount(std::int64_t bytes);

bool interfaceIsRightToLeft();
void setInterfaceIsRightToLeft(bool rtl);

}  // namespace varomel::DisplayText
