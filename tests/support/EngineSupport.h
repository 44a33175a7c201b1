#pragma once

#include "core/operations/TransferEngine.h"
#include "support/FaultyFileSystem.h"
#include "support/Files.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varomel::test {

// The real file system, except that files are never cloned, so that their data is really
// copied in chunks; `onChunk` is asked before each chunk (numbered from 1) and a nonzero answer
// is that chunk's error number.
class ChunkedFileSystem : public FaultyFileSystem {
public:
    explicit ChunkedFileSystem(std::function<int(int chunk)> onChunk) : onChunk_(std::move(onChunk)) {}

protected:
    int fault(Call kind) override {
        if (kind == Call::clone) return EOPNOTSUPP;
        if (kind == Call::write)
            if (int code = onChunk_(++chunks_)) return code;
        return FaultyFileSystem::fault(kind);
    }

private:
    std::function<int(int)> onChunk_;
    int chunks_ = 0;
};

// A transfer whose replaced items go to a holding folder instead of the Trash, so that tests can
// see where they went and never touch a real Trash. Its order, conflict handler and disposer can
// be set before run() makes the engine; its token and progress are there from the start.
struct EngineRun {
    EngineRun(TransferAction action, std::vector<std::filesystem::path> sources, std::filesystem::path destination,
              std::filesystem::path holding, std::shared_ptr<FileSystem> fileSystem = FileSystem::system())
        : order{.action = action, .sources = std::move(sources), .destination = std::move(destination)},
          context_(contextFor(std::move(fileSystem))) {
        std::filesystem::create_directories(holding);
        disposer = [holding, this](const std::filesystem::path& item) {
            auto place = holding / std::to_string(disposed.size());
            std::filesystem::rename(item, place);
            disposed.push_back(place);
            return std::optional<std::filesystem::path>(place);
        };
    }

    // Makes the engine of the order and runs it; once.
    OperationReport run() {
        engine_.emplace(order, context_);
        return engine_->run();
    }
    const std::shared_ptr<OperationProgressTracker>& progress() const { return context_.progress; }

    std::shared_ptr<CancellationToken> token = std::make_shared<CancellationToken>();
    std::vector<std::filesystem::path> disposed;
    ConflictAsker conflictHandler = [](const NameConflict&) { return ConflictDecision(ConflictChoice::skip); };
    TrashFunction disposer;
    TransferOrder order;

private:
    OperationContext contextFor(std::shared_ptr<FileSystem> fileSystem) {
        OperationContext context;
        context.cancellation = token;
        context.fileSystem = std::move(fileSystem);
        context.askConflict = [this](const NameConflict& conflict) { return conflictHandler(conflict); };
        context.trash = [this](const ItemToTrash& item) { return disposer(item); };
        return context;
    }

    OperationContext context_;
    std::optional<TransferEngine> engine_;
};

}  // namespace varomel::test
