// varomel-bench: runs one engine on real folders, so it can be timed beside peer tools. The same
// main serves varomel-bench-app, which holds the subcommands that need the application.
#include "Commands.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace varomel::bench {
std::vector<Command>& commands() {
    static std::vector<Command> all;
    return all;
}
}  // namespace varomel::bench

int main(int argc, char** argv) {
    using namespace varomel::bench;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty()) {
        for (const auto& c : commands()) {
            if (c.name != args[0]) continue;
            try {
                return c.run(std::vector<std::string>(args.begin() + 1, args.end()));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                return 1;
            }
        }
    }
    const char* slash = std::strrchr(argv[0], '/');
    const char* program = slash ? slash + 1 : argv[0];
    std::fprintf(stderr, "usage:\n");
    for (const auto& c : commands()) std::fprintf(stderr, "  %s %s %s\n", program, c.name.c_str(), c.usage.c_str());
    return 2;
}
