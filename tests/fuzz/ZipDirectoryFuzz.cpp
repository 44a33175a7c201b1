// The archive directory reader and the name and link rules on arbitrary bytes: any outcome but a
// ZipError or a clean result is a fault, and so is a "safe" name that could leave its folder.
#include "core/zip/ZipError.h"
#include "core/zip/ZipReader.h"

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

using namespace varomel;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int fd = memfd_create("archive", 0);
    check(fd >= 0);
    check(::ftruncate(fd, 0) == 0);
    check(::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
    std::vector<ZipReader::Entry> entries;
    try {
        entries = ZipReader::entries(fd, "fuzz.zip");
    } catch (const ZipError&) {
        return 0;
    }
    std::set<std::string> links;
    std::vector<std::vector<std::string>> all;
    for (const auto& e : entries) {
        (void)e.kind();
        auto components = ZipReader::safeComponents(e.name, e.madeByUnix);
        if (!components) continue;
        for (const auto& c : *components) check(!c.empty() && c != "." && c != ".." && c.find('/') == std::string::npos);
        all.push_back(*components);
        if (e.hasLinkType()) {
            std::string joined;
            for (const auto& c : *components) joined += (joined.empty() ? "" : "/") + c;
            links.insert(joined);
        }
    }
    // Every name doubles as a link target, checked from every other entry's place.
    for (std::size_t i = 0; i < all.size() && i < 64; ++i) {
        for (std::size_t j = 0; j < entries.size() && j < 64; ++j) {
            const std::string& target = entries[j].name;
            if (ZipReader::linkStaysInside(all[i], target, links, 1)) {
                check(!target.empty() && target.front() != '/');
                check(ZipReader::linkStaysInside(all[i], target, links, 0));
            }
        }
    }
    return 0;
}
