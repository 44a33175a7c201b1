#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace varomel {

using Path = std::filesystem::path;

// Base of every error the engines throw. message() is the finished, localised sentence
// that the user sees; what() gives the same text for code that only knows std::exception.
class Error : public std::exception {
public:
    virtual std::string message() const = 0;
    const char* what() const noexcept override;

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

private:
    int code_;
    Path path_;
};

// The C library's standard message for an error number, in English (never localised).
std::string systemErrorText(int code);

// The text after the last "/" of a path, a trailing "/" ignored.
std::string lastPathComponent(const std::string& path);

}  // namespace varomel
