/*
 * Counts what a folder holds by putting a count question to the ask engine and printing its second
 * answer line. The top-level entries are gathered here with readdir and handed over as roots; the
 * engine is asked to include subfolders and hidden items.
 */
#include "Commands.h"

#include "core/ask/AskQuestion.h"

#include <dirent.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace varomel::bench {
namespace {

// Answers "how many items, including subfolders" for the folder's listing, hidden items
// included, as `find DIR` counts them.
int askCount(const std::vector<std::string>& args) {
    if (args.size() != 1) throw std::runtime_error("ask-count: give one folder");
    AskQuestion question;
    question.kind = AskQuestion::Kind::count;
    question.includeSubfolders = true;
    question.hiddenShown = true;
    AskQuestion::Part part{AskContext::Side::left, args[0], {}, {}, AskIntent::Scope::all};
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(args[0].c_str()), ::closedir);
    if (!folder) throw std::runtime_error("ask-count: cannot read " + args[0]);
    while (auto* entry = ::readdir(folder.get())) {
        std::string name = entry->d_name;
        // The folder itself is not a root, only its entries are; taking in ".." would bring the
        // parent folder into the question.
        if (name != "." && name != "..") part.roots.push_back(Path(args[0]) / name);
    }
    question.parts = {std::move(part)};
    CancellationToken token;
    auto lines = question.answer(token);
    if (lines.size() < 2) throw std::runtime_error("ask-count: no answer");
    std::printf("%s\n", lines[1].c_str());
    return 0;
}

Register askCountCommand({"ask-count", "DIR", askCount});

}  // namespace
}  // namespace varomel::bench
