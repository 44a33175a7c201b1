#pragma once

#include "core/platform/FileCopier.h"
#include "core/operations/TransferEngine.h"
#include "support/Files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace varomel::test {

// Puts a fault into every chunk of file data the copier copies (0: none), for one test. While it
// is set files are never cloned, so their chunks are really copied.
struct ChunkFault {
    explicit ChunkFault(std::function<int(std::int64_t)> f) { FileCopier::setChunkFaultForTesting(std::move(f)); }
    ~ChunkFault() { FileCopier::setChunkFaultForTesting(nullptr); }
};

// An engine whose replaced items go to a holding folder instead of the Trash, so that tests can
// see where they went and never touch a real Trash.
struct EngineRun {
    EngineRun(TransferEngine::Kind kind, std::vector<std::filesystem::path> sources, std::filesystem::path destination,
              std::filesystem::path holding)
        : engine(kind, std::move(sources), std::move(destination), token) {
        std::filesystem::create_directories(holding);
        engine.replacedItemDisposer = [holding, this](const std::filesystem::path& item) {
            auto place = holding / std::to_string(disposed.size());
            std::filesystem::rename(item, place);
            disposed.push_back(place);
            return std::optional<std::filesystem::path>(place);
        };
    }

    std::shared_ptr<CancellationToken> token = std::make_shared<CancellationToken>();
    std::vector<std::filesystem::path> disposed;
    TransferEngine engine;
};

}  // namespace varomel::test
