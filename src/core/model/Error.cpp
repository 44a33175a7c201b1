/*
 * Turns failures into sentences for the user and decides whether a failure was a refusal of
 * access. what() builds its text through the virtual message(), which SystemError composes from
 * the last part of its path and systemErrorText. An exception_ptr is rethrown to reach the
 * std::exception form of isPermissionDenied, where the dynamic type decides who answers. For
 * system errors the answer comes down to isPermissionDeniedCode.
 */
#include "core/model/Error.h"

#include "core/localization/L10n.h"

#include <cerrno>
#include <cstring>

namespace varomel {

// The text is kept in the object because the returned pointer must outlive the call; it stays
// valid until what() is called again or the error is destroyed. Since the function is noexcept, an
// exception from message() would end the program, so a fixed word takes its place.
const char* Error::what() const noexcept {
    try {
        what_ = message();
    } catch (...) {
        what_ = "error";
    }
    return what_.c_str();
}

std::string SystemError::message() const {
    return L("Couldn’t read “%@”: %@.", lastPathComponent(path_.native()), systemErrorText(code_));
}

bool SystemError::isPermissionDenied() const { return isPermissionDeniedCode(code_); }

bool isPermissionDeniedCode(int code) { return code == EACCES || code == EPERM; }

namespace {

bool systemErrorDenied(const std::exception& error) {
    auto* sys = dynamic_cast<const std::system_error*>(&error);
    if (!sys) return false;
    const auto& code = sys->code();
    // The same number can mean something else in another category, so only the two whose values
    // are errno numbers are accepted.
    return (code.category() == std::generic_category() || code.category() == std::system_category()) &&
           isPermissionDeniedCode(code.value());
}

}  // namespace

bool isPermissionDenied(const std::exception& error) {
    // An Error's own answer is final: whatever is nested inside it isn't looked at.
    if (auto* own = dynamic_cast<const Error*>(&error)) return own->isPermissionDenied();
    if (systemErrorDenied(error)) return true;
    // Only a system error underneath counts: the wrapped cause says why the outer one happened.
    if (auto* nested = dynamic_cast<const std::nested_exception*>(&error); nested && nested->nested_ptr()) {
        try {
            // Rethrowing gives access to the type behind the pointer. One level is unwrapped, as
            // systemErrorDenied doesn't follow a cause nested deeper.
            std::rethrow_exception(nested->nested_ptr());
        } catch (const Error&) {
            // This clause has to stand before the std::exception one, which would catch an Error
            // as well.
            return false;
        } catch (const std::exception& inner) {
            return systemErrorDenied(inner);
        } catch (...) {
        }
    }
    return false;
}

bool isPermissionDenied(const std::exception_ptr& error) {
    // Rethrowing a null pointer is undefined, so it is turned away first.
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return isPermissionDenied(e);
    } catch (...) {
        // A thrown object that doesn't derive from std::exception carries no error number to judge
        // by.
        return false;
    }
}

std::string systemErrorText(int code) {
    // A FUSE volume whose driver is gone (a stick pulled out, a mount ended under it) answers
    // with a network term that tells the user nothing.
    if (code == ENOTCONN || code == ECONNABORTED)
        return L("the volume is no longer connected (it may have been unplugged or unmounted)");
    // The reasons a file manager meets are the program's own texts, so they read in the
    // interface language inside its translated sentences; the C library's stay English.
    switch (code) {
    case EACCES: return L("Permission denied");
    case EPERM: return L("Operation not permitted");
    case ENOSPC: return L("No space left on device");
    case EDQUOT: return L("Disk quota exceeded");
    case EROFS: return L("Read-only file system");
    case EIO: return L("Input/output error");
    case ENOENT: return L("No such file or directory");
    case EEXIST: return L("File exists");
    case ENOTEMPTY: return L("Directory not empty");
    case EISDIR: return L("Is a directory");
    case ENOTDIR: return L("Not a directory");
    case EXDEV: return L("Invalid cross-device link");
    case ENAMETOOLONG: return L("File name too long");
    case ELOOP: return L("Too many levels of symbolic links");
    case EBUSY: return L("Device or resource busy");
    case ETXTBSY: return L("Text file busy");
    case EMFILE: return L("Too many open files");
    case ENFILE: return L("Too many open files in system");
    case ENOMEM: return L("Cannot allocate memory");
    case EFBIG: return L("File too large");
    case EINVAL: return L("Invalid argument");
    case EOPNOTSUPP: return L("Operation not supported");
    case ENODATA: return L("No data available");
    case ETIMEDOUT: return L("Connection timed out");
    case ECONNREFUSED: return L("Connection refused");
    case ECONNRESET: return L("Connection reset by peer");
    case EHOSTUNREACH: return L("No route to host");
    case EHOSTDOWN: return L("Host is down");
    case ENETUNREACH: return L("Network is unreachable");
    case ESTALE: return L("Stale file handle");
    // On Linux EWOULDBLOCK has this same value, as ENOTSUP has that of EOPNOTSUPP; a case for
    // either would be a duplicate label.
    case EAGAIN: return L("Resource temporarily unavailable");
    case EMLINK: return L("Too many links");
    case ENXIO: return L("No such device or address");
    case ENODEV: return L("No such device");
    case ENOSYS: return L("Function not implemented");
    case EOVERFLOW: return L("Value too large for defined data type");
    case EILSEQ: return L("Invalid or incomplete multibyte or wide character");
    case EUCLEAN: return L("Structure needs cleaning");
    case ECANCELED: return L("Operation canceled");
    case EBADF: return L("Bad file descriptor");
    default: break;
    }
    char buf[256];
    // GNU strerror_r returns a pointer that may or may not be buf.
    const char* text = strerror_r(code, buf, sizeof buf);
    return text ? std::string(text) : std::string("Unknown error ") + std::to_string(code);
}

// “/home/a/” gives “a” and a bare name gives itself; “/” loses its only character and gives an
// empty string.
std::string lastPathComponent(const std::string& path) {
    std::string p = path;
    while (!p.empty() && p.back() == '/') p.pop_back();
    auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace varomel
