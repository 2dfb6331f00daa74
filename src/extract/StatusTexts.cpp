/*
 * Passes the status lookup on to DownloadErrors, keeping no table here.
 */
#include "extract/StatusTexts.h"

#include "net/DownloadErrors.h"

namespace URLALL {

std::string MG_ErrorCode(int status) {
    return DownloadErrors::StatusReason(status);
}

} // namespace URLALL
