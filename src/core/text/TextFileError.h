#pragma once

#include "core/model/Error.h"

#include <cstdint>
#include <string>

namespace varomel {

// Why a text file cannot be edited or saved.
class TextFileError : public Error {
public:
    enum class Case {
        tooLarge,
        binary,
        unsupportedEncoding,
        modifiedOnDisk,
        missingOnDisk,
        cannotEncode,
        notRegularFile,
        writeProtected,    // the user may not write the file
        readOnly,          // its mode lets no one write it, though this (privileged) user may
        danglingLink,      // a symbolic link whose target does not exist (or that loops)
        previousKeptAside  // a save in place failed and the old contents could not be put back
    };

    explicit TextFileError(Case c) : case_(c) {}
    static TextFileError tooLarge(std::int64_t size, std::int64_t limit) { return TextFileError(Case::tooLarge, size, limit); }
    // `backupName`: the copy of the old contents, beside the file, or its path where it is elsewhere.
    static TextFileError previousKeptAside(std::string backupName) {
        TextFileError e(Case::previousKeptAside);
        e.backupName_ = std::move(backupName);
        return e;
    }

    Case kind() const { return case_; }
    std::int64_t size() const { return size_; }
    std::int64_t limit() const { return limit_; }
    const std::string& backupName() const { return backupName_; }

    std::string message() const override;
    bool operator==(const TextFileError& other) const {
        return case_ == other.case_ && size_ == other.size_ && limit_ == other.limit_ &&
               backupName_ == other.backupName_;
    }

private:
    TextFileError(Case c, std::int64_t size, std::int64_t limit) : case_(c), size_(size), limit_(limit) {}

    Case case_;
    std::int64_t size_ = 0;
    std::int64_t limit_ = 0;
    std::string backupName_;
};

}  // namespace varomel
