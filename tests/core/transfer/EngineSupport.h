#pragma once

#include "localization/L10n.h"
#include "model/FileOperationError.h"
#include "platform/FileCopier.h"
#include "operations/TransferEngine.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace varomel::test {

// Messages are checked in English.
struct English {
    English() { L10n::setBundle(L10n::Bundle::forLanguage("en")); }
};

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

inline std::string contents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The failure's error as a FileOperationError case, or null.
template <typename Case>
const Case* failureCase(const ItemFailure& failure) {
    auto* error = failure.errorAs<FileOperationError>();
    return error ? error->as<Case>() : nullptr;
}

// Names in a folder, sorted, hidden ones included.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

void setModified(const std::filesystem::path& p, long seconds, long nanoseconds);

}  // namespace varomel::test
