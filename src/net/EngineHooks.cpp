/*
 * Holds one replaceable function for file-type detection and one for checksum checks; the setters
 * overwrite them and the calls forward to whichever is installed at that moment.
 */
#include "net/EngineHooks.h"

namespace EngineHooks {

namespace {

// Built on first use, so a setter may run during another file's static initialization.
FileTypeDetector& detector() {
    static FileTypeDetector d;
    return d;
}

ChecksumChecker& checker() {
    static ChecksumChecker c;
    return c;
}

} // namespace

void SetFileTypeDetector(FileTypeDetector d) {
    detector() = std::move(d);
}

std::string DetectFileType(std::string_view head) {
    const FileTypeDetector d = detector();
    return d ? d(head) : std::string();
}

void SetChecksumChecker(ChecksumChecker c) {
    checker() = std::move(c);
}

ChecksumCancel StartChecksumCheck(const rt::FolderItem& file, const std::string& expected,
                                  ChecksumReport report) {
    // A copy, so a checker that installs another one while running does not destroy itself.
    const ChecksumChecker c = checker();
    if (!c) {
        report(ChecksumVerdict::CannotCheck);
        return {};
    }
    return c(file, expected, std::move(report));
}

} // namespace EngineHooks
