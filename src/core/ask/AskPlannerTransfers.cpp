/*
 * Turns an interpreted file request into a plan: steps, the items they act on and the pattern text
 * that goes with them. The methods read the intent and the two pane folders, collect items through
 * matches where the request needs them, settle a target path and pass the result to planned. Steps
 * are only described here, not carried out. A request that cannot be met ends in fail with a
 * specific outcome.
 */
#include "core/ask/AskPlanner.h"

#include "core/model/Error.h"
#include "core/paths/NameGenerator.h"
#include "core/paths/PathTools.h"
#include "core/zip/ZipName.h"

#include <algorithm>

namespace varomel::AskPlanning {

AskPlan Resolver::transfer(AskPlan::Kind kind) {
    using Dest = AskIntent::Destination;
    Path destination;
    std::vector<AskPlan::Step> steps;
    switch (intent_.destination) {
        case Dest::current:
        case Dest::standardFolder:
        case Dest::path:
        // These cases rely on fail not returning; otherwise control would run on into the
        // other-pane case.
        case Dest::none: fail(AskPlan::Unclear{AskUnclear::destination});
        case Dest::otherPane:
            if (sameFolder(activeFolder_, otherFolder_)) fail(AskPlan::DestinationIsSource{});
            destination = otherFolder_;
            break;
        case Dest::newFolder:
        case Dest::existingFolder:
            destination = folderNamed(intent_.folderName);
            if (PathTools::isRealDirectory(destination)) break;
            if (PathTools::itemExists(destination)) fail(AskPlan::NameTaken{nameOf(destination)});
            if (intent_.destination == Dest::existingFolder) fail(AskPlan::FolderMissing{nameOf(destination)});
            // Reached only for a new folder whose path is still free. The creation precedes the
            // transfer, which needs the folder to exist.
            steps.push_back(AskPlan::CreateFolder{destination});
            break;
    }
    // A destination inside the source folder must never be among its own sources.
    std::optional<Path> excluded;
    // With /a active, a destination of /a/b is kept out of the matches, while /c/b excludes
    // nothing.
    if (destination.parent_path().native() == activeFolder_.native()) excluded = destination;
    const AskPlan::ItemList targets = matches(excluded);
    steps.push_back(AskPlan::Transfer{kind, targets, destination});
    return planned(std::move(steps), targets, patternText_);
}

AskPlan Resolver::duplicate() {
    auto targets = matches();
    return planned({AskPlan::Duplicate{targets}}, targets, patternText_);
}

AskPlan Resolver::createFolder() {
    Path folder = folderNamed(intent_.folderName);
    if (PathTools::itemExists(folder)) fail(AskPlan::NameTaken{nameOf(folder)});
    return planned({AskPlan::CreateFolder{folder}}, {}, "");
}

AskPlan Resolver::newTextFile() {
    Path file = newItemName(intent_.newName, "New Text File.txt", false, activeFolder_);
    return planned({AskPlan::NewTextFile{file}}, {}, "");
}

AskPlan Resolver::newFolderWithItems() {
    auto targets = matches();
    Path folder = newItemName(intent_.folderName, "New Folder With Items", true, activeFolder_);
    return planned({AskPlan::NewFolderWithItems{folder, targets}}, targets, patternText_);
}

AskPlan Resolver::compress() {
    auto targets = matches();
    std::optional<std::string> requested = intent_.newName;
    if (requested && !ZipName::isZip(*requested)) *requested += ".zip";
    std::string defaultName = "Archive.zip";
    if (targets.size() == 1) {
        const Path& only = targets.front();
        // A single item lends its own name to the archive; several items share the generic name.
        defaultName = NameGenerator::splitExtension(nameOf(only), PathTools::isRealDirectory(only)).first + ".zip";
    }
    const Path& folder = intent_.destination == AskIntent::Destination::current ? activeFolder_ : otherFolder_;
    Path archive = newItemName(requested, defaultName, false, folder);
    return planned({AskPlan::Compress{targets, archive}}, targets, patternText_);
}

AskPlan Resolver::extract() {
    auto targets = matches();
    auto archives = kept(targets, [](const FlatPath& item) {
        // A real folder named like an archive is dropped too, so matching items can still leave
        // nothing to extract.
        return ZipName::isZip(lastPathComponent(item.native())) && !PathTools::isRealDirectory(item);
    });
    if (archives.empty()) fail(AskPlan::NoArchives{patternText_});
    const Path& folder = intent_.destination == AskIntent::Destination::current ? activeFolder_ : otherFolder_;
    std::vector<AskPlan::Step> steps;
    // One step per archive, built before the list is moved into the plan below.
    for (const auto& archive : archives) steps.push_back(AskPlan::Extract{archive, folder});
    return planned(std::move(steps), std::move(archives), patternText_);
}

}  // namespace varomel::AskPlanning
