#pragma once

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/TreeFixture.h"

#include "core/model/FileIdentity.h"
#include "core/model/Path.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varomel::test {

// The scene of a race with another account: "shared" is a folder of the accounts' group, which
// the other account may write too; in it the user's folder "sub" and the other account's link
// ".swap" to its own folder "theirs", which it swaps for each other all along a race. "mine" is
// the user's alone, "state" the user's state folder. The user's files "a0.txt"… hold "mine", in
// "shared/sub" or in "mine"; "theirs" holds files of the same names with "planted".
struct SwapScene {
    SwapScene(bool filesInSharedFolder, int count)
        : from(dir / (filesInSharedFolder ? "shared/sub" : "mine")),
          into(dir / (filesInSharedFolder ? "mine" : "shared/sub")) {
        namespace fs = std::filesystem;
        std::error_code error;
        fs::create_directories(dir / "shared/sub", error);
        fs::create_directories(dir / "mine", error);
        fs::create_directories(dir / "theirs", error);
        made = true;
        for (int i = 0; i < count && made; ++i) {
            const std::string name = "a" + std::to_string(i) + ".txt";
            items.push_back(from / name);
            made = giveTo(dir.write(fs::relative(items.back(), dir.path()).native(), "mine"), kUser, 0644) &&
                   giveTo(dir.write("theirs/" + name, "planted"), kOtherUser, 0666);
        }
        fs::create_symlink("../theirs", dir / "shared/.swap", error);
        made = made && !error && ::chmod(dir.path().c_str(), 0755) == 0 &&
               giveTo(dir / "shared", {0, kUser.group}, 0775) && giveTo(dir / "shared/sub", kUser, 0755) &&
               giveTo(dir / "mine", kUser, 0700) && giveTo(dir.mkdir("state"), kUser, 0700) &&
               giveTo(dir / "shared/.swap", kOtherUser, 0) && giveTo(dir / "theirs", kOtherUser, 0777);
        for (const auto& folder : {from, into}) {
            struct stat st {};
            if (::stat(folder.c_str(), &st) == 0) listed.emplace(folder, FileIdentity{st.st_dev, st.st_ino});
        }
        theirsBefore = treeOf(dir / "theirs");
    }

    // Runs `work` in a child as the user (its state folder set) while the other account keeps
    // swapping, and swaps back what it left swapped: the child's exit code, none when this
    // process cannot become two accounts or could not swap back.
    std::optional<int> race(const std::function<int()>& work) {
        std::optional<int> code;
        {
            Racer racer(dir / "shared", kOtherUser, [] { ::renameat2(AT_FDCWD, "sub", AT_FDCWD, ".swap", RENAME_EXCHANGE); });
            code = inChild(dir.path(), {.account = kUser}, [&] {
                ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
                return work();
            });
        }
        const bool back = swapBack(dir / "shared", "sub", ".swap");
        return back ? code : std::nullopt;
    }

    // The same for `runs` runs of `attempt`, each tried again until it did something (true): a busy
    // machine may hold the other account off the processor with the folder swapped for many quick
    // tries. The child's exit code is 0 when some run did something.
    std::optional<int> raceRuns(int runs, const std::function<bool(int run)>& attempt) {
        return race([&] {
            bool any = false;
            for (int run = 0; run < runs; ++run)
                for (int round = 0; triedAgainLater(round); ++round)
                    if (attempt(run)) {
                        any = true;
                        break;
                    }
            return any ? 0 : 1;
        });
    }

    const TempDir dir{kOpenToAllAccounts};
    const std::filesystem::path from, into;
    bool made = false;
    std::vector<std::filesystem::path> items;
    // The folders as a pane listed them.
    std::map<Path, FileIdentity> listed;
    std::map<std::string, std::string> theirsBefore;
};

}  // namespace varomel::test
