#pragma once

#include "core/model/Error.h"

#include <cstdint>
#include <string>

namespace varomel {

// Every failure of the ZIP code that is about the archive itself (as opposed to the file system
// around it). Cases carry the entry's name where they have one.
class ZipError : public Error {
public:
    enum class Case {
        encrypted,
        unsupportedMethod,
        corrupt,
        checksumMismatch,
        unsafePath,
        unsafeLink,
        tooLarge,
        notAZip,
        zip64Unsupported,
    };

    static ZipError encrypted(std::string name) { return {Case::encrypted, std::move(name)}; }
    static ZipError unsupportedMethod(std::string name, std::uint16_t method) {
        return {Case::unsupportedMethod, std::move(name), method};
    }
    static ZipError corrupt(std::string name) { return {Case::corrupt, std::move(name)}; }
    static ZipError checksumMismatch(std::string name) { return {Case::checksumMismatch, std::move(name)}; }
    static ZipError unsafePath(std::string name) { return {Case::unsafePath, std::move(name)}; }
    static ZipError unsafeLink(std::string name) { return {Case::unsafeLink, std::move(name)}; }
    static ZipError tooLarge(std::string name) { return {Case::tooLarge, std::move(name)}; }
    static ZipError notAZip() { return {Case::notAZip, {}}; }
    static ZipError zip64Unsupported() { return {Case::zip64Unsupported, {}}; }

    Case kind() const { return case_; }
    const std::string& name() const { return name_; }
    std::uint16_t method() const { return method_; }

    std::string message() const override;

    bool operator==(const ZipError& other) const {
        return case_ == other.case_ && name_ == other.name_ && method_ == other.method_;
    }

private:
    ZipError(Case c, std::string name, std::uint16_t method = 0)
        : case_(c), name_(std::move(name)), method_(method) {}

    Case case_;
    std::string name_;
    std::uint16_t method_;
};

}  // namespace varomel
