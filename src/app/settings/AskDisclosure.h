#pragma once

#include <string>

namespace varomel::app {

// What Ask sends and what it may do, shown before Ask can be turned on: under the switch in the
// settings and on the Ask panel's turn-on page.
std::string askDisclosure();

}  // namespace varomel::app
