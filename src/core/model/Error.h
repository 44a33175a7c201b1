#pragma once

#include "core/model/Path.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <string>

namespace varomel {

// Base of every error the engines throw. message() is the finished, localised sentence
// that the user sees; what() gives the same text for code that only knows std::exception.
class Error : public std::exception {
public:
    virtual std::string message() const = 0;
    const char* what() const noexcept override;
    // True when the system refused access (EACCES or EPERM), so the user can be told to fix
    // permissions rather than retry.
    virtual bool isPermissionDenied() const { return false; }

private:
    mutable std::string what_;
};

// A failed system call on a path, carrying its error number. The engines that have their own
// error types wrap the number in those; this one is for listings and other plain reads.
class SystemError : public Error {
public:
    SystemError(int code, Path path) : code_(code), path_(std::move(path)) {}
    int code() const { return code_; }
    const Path& path() const { return path_; }
    std::string message() const override;
    bool isPermissionDenied() const override;

private:
    int code_;
    Path path_;
};

// Whether an error number means the system refused access.
bool isPermissionDeniedCode(int code);

// isPermissionDenied for any exception: our own errors answer for themselves; a std::system_error
// (std::filesystem::filesystem_error included) answers by its generic error number; otherwise an
// exception nested inside it (std::throw_with_nested) counts when it is such a system error.
bool isPermissionDenied(const std::exception& error);
bool isPermissionDenied(const std::exception_ptr& error);

// The reason an error number stands for, in the interface language for the numbers a file
// manager meets (the C library's English message for any other).
std::string systemErrorText(int code);

// The text after the last "/" of a path, a trailing "/" ignored.
std::string lastPathComponent(const std::string& path);

}  // namespace varomel
