// Extraction of arbitrary bytes into a scratch folder. Whatever the archive says, nothing may
// appear outside the destination, no staging folder may survive, and every link that resolves
// must resolve inside what was extracted.
#include "core/zip/ZipReader.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace varomel;
namespace fs = std::filesystem;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// One scratch folder per process, removed when the fuzzer exits.
struct Scratch {
    fs::path root;
    Scratch() {
        std::string tmpl = (fs::temp_directory_path() / "varomel-fuzz-XXXXXX").native();
        check(::mkdtemp(tmpl.data()) != nullptr);
        root = tmpl;
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

const fs::path& scratch() {
    static const Scratch instance;
    return instance.root;
}

std::string realPath(const fs::path& p) {
    char* r = ::realpath(p.c_str(), nullptr);
    std::string s = r ? r : "";
    std::free(r);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& root = scratch();
    fs::path archive = root / "fuzz.zip";
    fs::path destination = root / "out";
    fs::remove_all(destination);
    fs::create_directory(destination);
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    OperationContext context;
    auto report = ZipReader::extract(archive, destination, context);

    std::size_t topLevel = 0;
    for (const auto& item : fs::directory_iterator(root)) {
        auto name = item.path().filename().native();
        check(name == "fuzz.zip" || name == "out");
    }
    // Links must stay inside the extracted item itself, not merely inside the destination.
    std::string inside = realPath(report.completed.empty() ? destination : report.completed[0].destination);
    for (const auto& item : fs::directory_iterator(destination)) {
        ++topLevel;
        check(item.path().filename().native().rfind(".vm-extract-", 0) != 0);
        check(!item.is_symlink());
    }
    check(topLevel == report.completed.size());
    // A link whose target does not exist must stay inside by its text: the target may appear later.
    std::string insideLexical = (report.completed.empty() ? destination : report.completed[0].destination).native();
    for (auto it = fs::recursive_directory_iterator(destination); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_symlink()) continue;
        std::string real = realPath(it->path());
        if (real.empty()) {
            real = (it->path().parent_path() / fs::read_symlink(it->path())).lexically_normal().native();
            if (!real.empty() && real.back() == '/') real.pop_back();
            check(real == insideLexical || real.rfind(insideLexical + "/", 0) == 0);
        } else {
            check(real == inside || real.rfind(inside + "/", 0) == 0);
        }
    }
    auto p = context.progress->snapshot();
    check(!p.totalBytes || p.completedBytes <= *p.totalBytes);
    return 0;
}
