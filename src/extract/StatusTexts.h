#pragma once
#include <string>

namespace URLALL {

// The number and reason phrase of an HTTP status that a transfer engine
// rejects ("404 Not Found"), for the error messages of the download windows:
// the 4xx codes 400 to 417 and the 5xx codes 500 to 505; any other status,
// the success and redirection codes included, gives "". The engines' own
// table (DownloadErrors::StatusReason), so both always say the same.
std::string MG_ErrorCode(int status);

} // namespace URLALL
