#include "Commands.h"

#include "core/listing/DirectoryReader.h"
#include "core/listing/FileSorter.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace varomel::bench {
namespace {

int list(const std::vector<std::string>& args) {
    std::string dir;
    bool hidden = false;
    std::optional<SortColumn> column;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--hidden") {
            hidden = true;
        } else if (args[i] == "--sort") {
            if (i + 1 == args.size() || !(column = sortColumnFromRaw(args[i + 1])))
                throw std::runtime_error("list: --sort needs name, size, date or kind");
            ++i;
        } else {
            dir = args[i];
        }
    }
    if (dir.empty()) throw std::runtime_error("list: no folder given");
    auto items = DirectoryReader::read(dir, hidden);
    if (column) items = FileSorter::sorted(std::move(items), SortSpec{*column, true}, true);
    long long bytes = 0;
    for (const auto& item : items) bytes += item.size.value_or(0);
    std::printf("items=%zu bytes=%lld failures=0\n", items.size(), bytes);
    return 0;
}

// The floor: readdir and one lstat per entry, nothing else; with --sort, the names then sorted by
// their bytes on the same thread (the single-thread floor of a pane that shows a folder by name).
int floorList(const std::vector<std::string>& args) {
    if (args.empty()) throw std::runtime_error("floor-list: no folder given");
    const bool sorted = args.size() > 1 && args[1] == "--sort";
    int fd = ::open(args[0].c_str(), O_RDONLY | O_DIRECTORY);
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) throw std::runtime_error("floor-list: cannot open " + args[0]);
    size_t count = 0;
    long long bytes = 0;
    std::vector<std::string> names;
    while (auto* e = readdir(d)) {
        struct stat st;
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            ++count;
            bytes += st.st_size;
            if (sorted) names.emplace_back(e->d_name);
        }
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    std::printf("items=%zu bytes=%lld failures=0\n", count, bytes);
    return 0;
}

Register listCommand({"list", "DIR [--sort name|size|date|kind] [--hidden]", list});
Register floorCommand({"floor-list", "DIR [--sort]", floorList});

}  // namespace
}  // namespace varomel::bench
