#pragma once
#include "runtime/FolderItem.h"

#include <functional>
#include <string>
#include <string_view>

// What the transfer engines need of the file checks (file-type detection and
// checksum verification), as settable functions. Until the file-check code
// installs its own, each answers as if it could not tell: no file type is
// recognised and no checksum can be checked. Tests install fakes.
namespace EngineHooks {

// Kakuchoshi.MG_KakuchoshiHanbetu: the file extension, without a dot, that
// the leading bytes of a file's content show ("jpg", "zip"), or "" when none
// is recognised. Pure; called on the main stack.
using FileTypeDetector = std::function<std::string(std::string_view head)>;

// Installs `detector`; nullptr puts back the default, which recognises
// nothing.
void SetFileTypeDetector(FileTypeDetector detector);
std::string DetectFileType(std::string_view head);

// The outcome of a checksum check of a finished file.
enum class ChecksumVerdict {
    // The computed checksum equals the expected text.
    Match,
    // It was computed and differs: the engine deletes the file.
    Mismatch,
    // It could not be computed (an expected text of a length that names no
    // known checksum, or a file that cannot be read): the engine keeps the
    // file and reports it complete but unverified.
    CannotCheck,
};

using ChecksumReport = std::function<void(ChecksumVerdict)>;
// Stops a running check; its report is then never made. May be empty.
using ChecksumCancel = std::function<void()>;

// Starts the check of `file` against `expected` (hex digits, either letter
// case) and returns at once or after reporting. The length of `expected` names
// the checksum: 8 hex digits CRC-32, 32 MD5, 40 SHA-1; any other length is
// CannotCheck, never Mismatch. `report` is called exactly once, on the GUI
// thread (from the main stack or a cooperative thread), possibly before this
// call returns, unless the returned cancel function was called first.
using ChecksumChecker = std::function<ChecksumCancel(
    const rt::FolderItem& file, const std::string& expected, ChecksumReport report)>;

// Installs `checker`; nullptr puts back the default, which reports
// CannotCheck at once.
void SetChecksumChecker(ChecksumChecker checker);
ChecksumCancel StartChecksumCheck(const rt::FolderItem& file, const std::string& expected,
                                  ChecksumReport report);

} // namespace EngineHooks
