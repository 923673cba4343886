#pragma once

// The codes EInOutError carries, on every system: Windows' own, named as its headers name them.
namespace inout_codes {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kNotEnoughMemory = 8;
inline constexpr int kNotSameDevice = 17;
inline constexpr int kNotReady = 21;
inline constexpr int kSharingViolation = 32;
inline constexpr int kUnexpectedNetError = 59;
inline constexpr int kFileExists = 80;
inline constexpr int kDirNotEmpty = 145;
inline constexpr int kBusy = 170;
inline constexpr int kFileTooLarge = 223;
inline constexpr int kIoDevice = 1117;
// The runtime's own codes for a record that did not fit.
inline constexpr int kReadPastEnd = 100;
inline constexpr int kDiskFull = 101;
}  // namespace inout_codes
