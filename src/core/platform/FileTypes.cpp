/*
 * Decides whether an item is a plain document, from its file status and from the types an
 * installed provider reports. The provider sits in one process-wide slot guarded by a mutex:
 * setProvider swaps it, typesOf calls it, and opensAsDocument judges the answer against fixed type
 * lists. Until a provider is set, typesOf gives an empty list and opensAsDocument answers false.
 */
#include "core/platform/FileTypes.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string_view>

namespace varomel::FileTypes {

namespace {

std::mutex& lock() {
    static std::mutex m;
    return m;
}
std::shared_ptr<const Provider>& current() {
    static std::shared_ptr<const Provider> p;
    return p;
}

// A text shorter than the prefix is no error: substr stops at its end, and "im" simply differs
// from "image/".
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool isDocumentType(std::string_view type) {
    static constexpr std::array<std::string_view, 3> families{"image/", "audio/", "video/"};
    static constexpr std::array<std::string_view, 9> exact{
        "application/pdf", "text/plain", "text/markdown", "text/csv", "application/rtf", "application/epub+zip",
        // the older office formats
        "application/msword", "application/vnd.ms-excel", "application/vnd.ms-powerpoint"};
    // OpenDocument and the XML office formats
    static constexpr std::array<std::string_view, 2> officeFamilies{
        "application/vnd.oasis.opendocument.", "application/vnd.openxmlformats-officedocument."};
    // The size check refuses a bare family: "image/" fails, "image/png" passes.
    for (auto family : families)
        if (startsWith(type, family) && type.size() > family.size()) return true;
    for (auto family : officeFamilies)
        if (startsWith(type, family) && type.size() > family.size()) return true;
    return std::find(exact.begin(), exact.end(), type) != exact.end();
}

bool runsSomething(std::string_view type) {
    static constexpr std::array<std::string_view, 4> programs{"application/x-executable", "application/x-sharedlib",
                                                              "application/x-desktop", "application/vnd.appimage"};
    return std::find(programs.begin(), programs.end(), type) != programs.end();
}

}  // namespace

void setProvider(Provider provider) {
    // An empty function becomes a null pointer, which typesOf takes as no provider.
    auto p = provider ? std::make_shared<const Provider>(std::move(provider)) : nullptr;
    std::lock_guard guard(lock());
    current() = std::move(p);
}

std::vector<FoundType> typesOf(const Path& item) {
    // This copy keeps the provider alive if setProvider replaces it during the call, which runs
    // unlocked so that a slow provider blocks nobody.
    std::shared_ptr<const Provider> p;
    {
        std::lock_guard guard(lock());
        p = current();
    }
    if (!p) return {};
    return (*p)(item);
}

bool opensAsDocument(const Path& item) {
    struct stat st;
    // lstat looks at a link itself, so a link to a regular file fails here.
    if (::lstat(item.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return false;
    auto types = typesOf(item);
    // Without this, the loop would have nothing to refuse and the answer would be true.
    if (types.empty()) return false;
    for (const auto& type : types) {
        if (!isDocumentType(type.name) || runsSomething(type.name)) return false;
        // Ancestors need not be documents, only not programs: image/svg+xml inheriting from
        // application/xml still passes.
        if (std::any_of(type.ancestors.begin(), type.ancestors.end(),
                        [](const std::string& ancestor) { return runsSomething(ancestor); }))
            return false;
    }
    return true;
}

}  // namespace varomel::FileTypes
