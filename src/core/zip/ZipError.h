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
        // Links refused for what they are rather than for where they lead.
        linkLoop,
        linkThroughLink,
        linkWithoutTarget,
        tooLarge,
        tooDeep,
        // What stands under a name the extraction made is no longer what it made there.
        replaced,
        notAZip,
        zip64Unsupported,
        // The writer's own: an item that could not go into the archive while the others did.
        specialFile,
        duplicateName,
    };

    static ZipError encrypted(std::string name) { return {Case::encrypted, std::move(name)}; }
    static ZipError unsupportedMethod(std::string name, std::uint16_t method) {
        return {Case::unsupportedMethod, std::move(name), method};
    }
    static ZipError corrupt(std::string name) { return {Case::corrupt, std::move(name)}; }
    static ZipError checksumMismatch(std::string name) { return {Case::checksumMismatch, std::move(name)}; }
    static ZipError unsafePath(std::string name) { return {Case::unsafePath, std::move(name)}; }
    static ZipError unsafeLink(std::string name) { return {Case::unsafeLink, std::move(name)}; }
    // A link that reaches itself, or a ring of other links, through the archive's links.
    static ZipError linkLoop(std::string name) { return {Case::linkLoop, std::move(name)}; }
    // A link whose way leads through another link of the archive, to a place inside it.
    static ZipError linkThroughLink(std::string name) { return {Case::linkThroughLink, std::move(name)}; }
    static ZipError linkWithoutTarget(std::string name) { return {Case::linkWithoutTarget, std::move(name)}; }
    static ZipError tooLarge(std::string name) { return {Case::tooLarge, std::move(name)}; }
    // An entry more folders deep than extraction makes.
    static ZipError tooDeep(std::string name) { return {Case::tooDeep, std::move(name)}; }
    // Another process replaced the item under `name` in the destination while it was extracted.
    static ZipError replaced(std::string name) { return {Case::replaced, std::move(name)}; }
    static ZipError notAZip() { return {Case::notAZip, {}}; }
    static ZipError zip64Unsupported() { return {Case::zip64Unsupported, {}}; }
    // A pipe, socket or device, which an archive cannot hold; `path` names it.
    static ZipError specialFile(std::string path) { return {Case::specialFile, std::move(path)}; }
    // The item at `path` would be stored under the same name as the one at `otherPath` (two
    // spellings of one name in a folder, or two items of one name from different folders).
    static ZipError duplicateName(std::string path, std::string otherPath) {
        ZipError error{Case::duplicateName, std::move(path)};
        error.other_ = std::move(otherPath);
        return error;
    }

    Case kind() const { return case_; }
    const std::string& name() const { return name_; }
    std::uint16_t method() const { return method_; }
    const std::string& otherName() const { return other_; }

    std::string message() const override;

    bool operator==(const ZipError& other) const {
        return case_ == other.case_ && name_ == other.name_ && method_ == other.method_ && other_ == other.other_;
    }

private:
    ZipError(Case c, std::string name, std::uint16_t method = 0)
        : case_(c), name_(std::move(name)), method_(method) {}

    Case case_;
    std::string name_;
    std::uint16_t method_;
    std::string other_;
};

}  // namespace varomel
