/*
 * Compares a name's last four bytes with ".zip", ignoring ASCII case.
 */
#include "core/zip/ZipName.h"

namespace varomel::ZipName {

bool isZip(const std::string& name) {
    // Also keeps the subtraction below from wrapping around on shorter names.
    if (name.size() <= 4) return false;
    const std::string tail = name.substr(name.size() - 4);
    std::string lower;
    for (char c : tail) lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return lower == ".zip";
}

}  // namespace varomel::ZipName
