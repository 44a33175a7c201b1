#pragma once

#include "support/TempDir.h"
#include "core/tools/FolderSync.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace varomel::test {

inline constexpr std::int64_t baseTime = 1'700'000'000;

// Two roots, "L" and "R", in a fresh folder.
class SyncTrees {
public:
    SyncTrees() {
        dir.mkdir("L");
        dir.mkdir("R");
    }

    std::filesystem::path left() const { return dir / "L"; }
    std::filesystem::path right() const { return dir / "R"; }

    // A file under "L/…" or "R/…" with the given bytes and modification time (seconds, nanoseconds).
    std::filesystem::path file(const std::string& rel, const std::string& bytes = "x",
                               std::int64_t sec = baseTime, long nsec = 0) const {
        auto p = dir.write(rel, bytes);
        setTime(p, sec, nsec);
        return p;
    }
    std::filesystem::path folder(const std::string& rel) const { return dir.mkdir(rel); }

    static void setTime(const std::filesystem::path& p, std::int64_t sec, long nsec = 0) {
        struct timespec ts[2] = {{sec, nsec}, {sec, nsec}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << p;
    }

    FolderSync::CompareResult compare(const FolderSync::Options& options) const {
        return FolderSync::compare(left(), right(), options, OperationContext{});
    }

    TempDir dir;
};

// One entry as a short line: "path add>right", "path update>left", "path trash@right",
// "path conflict: reason", with "L" / "R" marking the snapshots present.
inline std::string describe(const FolderSync::Entry& e) {
    using namespace FolderSync;
    auto side = [](Side s) { return s == Side::left ? std::string("left") : std::string("right"); };
    std::string action = std::visit(
        [&](const auto& a) -> std::string {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, ActionCase::Add>) return "add>" + side(a.to);
            else if constexpr (std::is_same_v<T, ActionCase::Update>) return "update>" + side(a.to);
            else if constexpr (std::is_same_v<T, ActionCase::Trash>) return "trash@" + side(a.on);
            else return "conflict: " + a.reason;
        },
        e.action);
    std::string slots = std::string(e.left ? "L" : "-") + (e.right ? "R" : "-");
    return e.path + " " + action + " " + slots;
}

inline std::vector<std::string> describe(const FolderSync::CompareResult& r) {
    std::vector<std::string> out;
    for (const auto& e : r.entries) out.push_back(describe(e));
    return out;
}

}  // namespace varomel::test
