#pragma once

#include <functional>
#include <string>
#include <vector>

namespace varomel::bench {

// One subcommand of varomel-bench. It prints one summary line and returns the exit status;
// an error's message is printed by the driver, which then exits 1.
struct Command {
    std::string name;
    std::string usage;
    std::function<int(const std::vector<std::string>& args)> run;
};

std::vector<Command>& commands();

struct Register {
    explicit Register(Command c) { commands().push_back(std::move(c)); }
};

}  // namespace varomel::bench
