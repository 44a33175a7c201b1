#include "Commands.h"

#include "core/platform/Leftovers.h"
#include "core/platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace varomel::bench {
namespace {

// Leaves COUNT hidden files with their records in COUNT new folders under FOLDER, as processes killed while
// they wrote there leave them, in the state folder of XDG_STATE_HOME: the records of other folders
// that the sweep of a later transfer meets.
int staleRecords(const std::vector<std::string>& args) {
    if (args.size() != 2) throw std::runtime_error("stale-records: give a folder and a count");
    const long count = std::stol(args[1]);
    for (long i = 0; i < count; ++i) {
        const std::string folder = args[0] + "/" + std::to_string(i);
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) throw std::runtime_error("stale-records: cannot make " + folder);
        UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const std::string name = Leftovers::hiddenName(Leftovers::Role::partial, false);
        // The record before the file, as a writer makes them; let go unforgotten, as a killed
        // process lets it go.
        if (!Leftovers::record(fd.get(), name, Leftovers::Role::partial))
            throw std::runtime_error("stale-records: no record could be written");
        UniqueFd file(::openat(fd.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    }
    std::printf("items=%ld\n", count);
    return 0;
}

Register staleRecordsCommand({"stale-records", "FOLDER COUNT", staleRecords});

}  // namespace
}  // namespace varomel::bench
