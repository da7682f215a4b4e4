#pragma once
// Windows error numbers as the rest of the system logs and branches on them.
// The stand-in machine reports every failure with these numbers, never errno.
//
// Every failure of the layer is a Win32 error number in `platform::winCategory()`
// (2 file not found, 5 access denied, 17 not same device, 32 sharing violation,
// 33 lock violation, 80 file exists, 112 disk full, 183 already exists, …);
// `winCodeFromErrno` maps host errno values onto them.
#include <cstdint>
#include <string>
#include <system_error>

namespace platform {

using WinCode = std::uint32_t;

namespace winerr {
inline constexpr WinCode success = 0;
inline constexpr WinCode invalidFunction = 1;
inline constexpr WinCode fileNotFound = 2;
inline constexpr WinCode pathNotFound = 3;
inline constexpr WinCode tooManyOpenFiles = 4;
inline constexpr WinCode accessDenied = 5;
inline constexpr WinCode invalidHandle = 6;
inline constexpr WinCode notEnoughMemory = 8;
inline constexpr WinCode invalidData = 13;
inline constexpr WinCode outOfMemory = 14;
inline constexpr WinCode invalidDrive = 15;
inline constexpr WinCode notSameDevice = 17;
inline constexpr WinCode noMoreFiles = 18;
inline constexpr WinCode writeProtect = 19;
inline constexpr WinCode notReady = 21;
inline constexpr WinCode writeFault = 29;
inline constexpr WinCode readFault = 30;
inline constexpr WinCode generalFailure = 31;
inline constexpr WinCode sharingViolation = 32;
inline constexpr WinCode lockViolation = 33;
inline constexpr WinCode handleEof = 38;
inline constexpr WinCode handleDiskFull = 39;
inline constexpr WinCode notSupported = 50;
inline constexpr WinCode fileExists = 80;
inline constexpr WinCode invalidParameter = 87;
inline constexpr WinCode brokenPipe = 109;
inline constexpr WinCode diskFull = 112;
inline constexpr WinCode insufficientBuffer = 122;
inline constexpr WinCode invalidName = 123;
inline constexpr WinCode dirNotEmpty = 145;
inline constexpr WinCode callNotImplemented = 120;
inline constexpr WinCode busy = 170;
inline constexpr WinCode alreadyExists = 183;
inline constexpr WinCode fileTooLarge = 223;
inline constexpr WinCode filenameTooLong = 206;
inline constexpr WinCode pipeBusy = 231;
inline constexpr WinCode noData = 232;
inline constexpr WinCode pipeNotConnected = 233;
inline constexpr WinCode moreData = 234;
inline constexpr WinCode waitTimeout = 258;
inline constexpr WinCode directory = 267;
inline constexpr WinCode notAReparsePoint = 4390;
inline constexpr WinCode cantAccessFile = 1920;
inline constexpr WinCode cantResolveFilename = 1921;
inline constexpr WinCode operationAborted = 995;
inline constexpr WinCode ioIncomplete = 996;
inline constexpr WinCode ioPending = 997;
inline constexpr WinCode noAccess = 998;
inline constexpr WinCode pipeConnected = 535;
inline constexpr WinCode pipeListening = 536;
inline constexpr WinCode timeout = 1460;
inline constexpr WinCode invalidServiceControl = 1052;
inline constexpr WinCode serviceNoThread = 1054;
inline constexpr WinCode serviceAlreadyRunning = 1056;
inline constexpr WinCode invalidServiceAccount = 1057;
inline constexpr WinCode serviceDisabled = 1058;
inline constexpr WinCode serviceDoesNotExist = 1060;
inline constexpr WinCode serviceCannotAcceptControl = 1061;
inline constexpr WinCode serviceNotActive = 1062;
inline constexpr WinCode failedServiceControllerConnect = 1063;
inline constexpr WinCode serviceSpecificError = 1066;
inline constexpr WinCode processAborted = 1067;
inline constexpr WinCode serviceMarkedForDelete = 1072;
inline constexpr WinCode serviceExists = 1073;
inline constexpr WinCode serviceRequestTimeout = 1053;
inline constexpr WinCode invalidServiceName = 1213;
inline constexpr WinCode rpcServerUnavailable = 1722;
inline constexpr WinCode privilegeNotHeld = 1314;
inline constexpr WinCode noneMapped = 1332;
inline constexpr WinCode badImpersonationLevel = 1346;
inline constexpr WinCode invalidWindowHandle = 1400;
}  // namespace winerr

// The error category whose values are Win32 error numbers.
const std::error_category& winCategory() noexcept;

inline std::error_code winError(WinCode code) noexcept {
    return {static_cast<int>(code), winCategory()};
}

// The Win32 number that stands for a POSIX errno value.
WinCode winCodeFromErrno(int errnoValue) noexcept;

// The Win32 number for the calling thread's errno.
WinCode lastWinCode() noexcept;

}  // namespace platform
