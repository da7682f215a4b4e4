#include "platform/base/win_error.h"

#include <cerrno>

namespace platform {
namespace {

class WinCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "win32"; }

    std::string message(int value) const override {
        switch (static_cast<WinCode>(value)) {
            case winerr::success: return "The operation completed successfully.";
            case winerr::fileNotFound: return "The system cannot find the file specified.";
            case winerr::pathNotFound: return "The system cannot find the path specified.";
            case winerr::accessDenied: return "Access is denied.";
            case winerr::invalidHandle: return "The handle is invalid.";
            case winerr::notSameDevice: return "The system cannot move the file to a different disk drive.";
            case winerr::sharingViolation:
                return "The process cannot access the file because it is being used by another process.";
            case winerr::lockViolation:
                return "The process cannot access the file because another process has locked a portion of the file.";
            case winerr::fileExists: return "The file exists.";
            case winerr::invalidParameter: return "The parameter is incorrect.";
            case winerr::diskFull: return "There is not enough space on the disk.";
            case winerr::invalidName: return "The filename, directory name, or volume label syntax is incorrect.";
            case winerr::dirNotEmpty: return "The directory is not empty.";
            case winerr::alreadyExists: return "Cannot create a file when that file already exists.";
            case winerr::waitTimeout: return "The wait operation timed out.";
            case winerr::callNotImplemented: return "This function is not supported on this system.";
            case winerr::invalidServiceControl: return "The requested control is not valid for this service.";
            case winerr::serviceRequestTimeout:
                return "The service did not respond to the start or control request in a timely fashion.";
            case winerr::serviceAlreadyRunning: return "An instance of the service is already running.";
            case winerr::invalidServiceAccount:
                return "The account name is invalid or does not exist, or the password is invalid for the account name specified.";
            case winerr::serviceDisabled:
                return "The service cannot be started, either because it is disabled or because it has no enabled devices associated with it.";
            case winerr::serviceDoesNotExist: return "The specified service does not exist as an installed service.";
            case winerr::serviceCannotAcceptControl: return "The service cannot accept control messages at this time.";
            case winerr::serviceNotActive: return "The service has not been started.";
            case winerr::failedServiceControllerConnect: return "The service process could not connect to the service controller.";
            case winerr::serviceSpecificError: return "The service has returned a service-specific error code.";
            case winerr::processAborted: return "The process terminated unexpectedly.";
            case winerr::serviceMarkedForDelete: return "The specified service has been marked for deletion.";
            case winerr::serviceExists: return "The specified service already exists.";
            case winerr::noneMapped: return "No mapping between account names and security IDs was done.";
            case winerr::rpcServerUnavailable: return "The RPC server is unavailable.";
            case winerr::timeout: return "This operation returned because the timeout period expired.";
            default: return "Windows error " + std::to_string(static_cast<WinCode>(value));
        }
    }
};

}  // namespace

const std::error_category& winCategory() noexcept {
    static const WinCategory category;
    return category;
}

WinCode winCodeFromErrno(int e) noexcept {
    switch (e) {
        case 0: return winerr::success;
        case ENOENT: return winerr::fileNotFound;
        case ENOTDIR: return winerr::pathNotFound;
        case EACCES:
        case EPERM:
        case EROFS: return winerr::accessDenied;
        case EEXIST: return winerr::alreadyExists;
        case ENOTEMPTY: return winerr::dirNotEmpty;
        case ENOSPC:
        case EDQUOT: return winerr::diskFull;
        case EXDEV: return winerr::notSameDevice;
        case EISDIR: return winerr::accessDenied;
        case EBADF: return winerr::invalidHandle;
        case EINVAL: return winerr::invalidParameter;
        case ENAMETOOLONG: return winerr::filenameTooLong;
        case ENOMEM: return winerr::notEnoughMemory;
        case EMFILE:
        case ENFILE: return winerr::tooManyOpenFiles;
        case EBUSY: return winerr::busy;
        case EAGAIN: return winerr::sharingViolation;
        case ETIMEDOUT: return winerr::timeout;
        case EPIPE: return winerr::brokenPipe;
        case ELOOP: return winerr::cantResolveFilename;
        case EIO: return winerr::generalFailure;
        case ENOTSUP: return winerr::notSupported;
        default: return winerr::generalFailure;
    }
}

WinCode lastWinCode() noexcept { return winCodeFromErrno(errno); }

}  // namespace platform
