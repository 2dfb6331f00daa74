#pragma once
#include <string>

// The repair of a damaged or masked "http://" at the start of the current
// URL ("ttp://", "h??p://", any four characters and "://" but the schemes
// that are right as they stand). A damaged scheme that names a secure
// transport is never made "http://": a damaged "https" ("ttps://",
// "h??s://", see DownloadTarget::DamagedHttps) becomes "https://", "ftps://"
// and "sftp://" stay as written; any other four characters ("news://")
// become "http://".
// Letter case is ignored; "?" is a literal question mark. Running it twice
// changes nothing more.
namespace SchemeRepair {
std::string Repair(const std::string& url);
}
