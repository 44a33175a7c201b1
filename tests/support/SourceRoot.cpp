/*
 * Gives tests the path of the checkout, fixed at compile time.
 */
#include "support/Files.h"

namespace varomel::test {

std::filesystem::path sourceRoot() { return VAROMEL_SOURCE_DIR; }

}  // namespace varomel::test
