#pragma once

#include "core/model/Error.h"

#include <cstdint>

namespace varomel {

// Why a text file cannot be edited or saved.
class TextFileError : public Error {
public:
    enum class Case { tooLarge, binary, unsupportedEncoding, modifiedOnDisk, missingOnDisk, cannotEncode, notRegularFile };

    explicit TextFileError(Case c) : case_(c) {}
    static TextFileError tooLarge(std::int64_t size, std::int64_t limit) { return TextFileError(Case::tooLarge, size, limit); }

    Case kind() const { return case_; }
    std::int64_t size() const { return size_; }
    std::int64_t limit() const { return limit_; }

    std::string message() const override;
    bool operator==(const TextFileError& other) const {
        return case_ == other.case_ && size_ == other.size_ && limit_ == other.limit_;
    }

private:
    TextFileError(Case c, std::int64_t size, std::int64_t limit) : case_(c), size_(size), limit_(limit) {}

    Case case_;
    std::int64_t size_ = 0;
    std::int64_t limit_ = 0;
};

}  // namespace varomel
