/*
 * Assigns the first-run values one by one over whatever the object holds; a member not named here
 * keeps its present value, so call it before the settings file is read, or the file's values are
 * overwritten.
 */
#include "settings/prefa.h"

#include "runtime/StandardFolders.h"

std::string prefa::FirstRunDownloadFolder() {
    return rt::SpecialFolder::Documents().Child("Brackenmoore Downloads").Path().string();
}

void prefa::SetDefaults() {
    ExTimeOut = 30;
    ExRetry = 3;
    URLListSave = 1;
    Renbantenkai = 1;

    Retry = 5;
    // Milliseconds, so 5 seconds, whereas TimeOut is given in seconds.
    ReTryTimerTicks = 5000;
    ListEndRetry = 1;
    TimeOut = 30;
    DLFolder = FirstRunDownloadFolder();
    GuessFileName = 1;
    KakuchoshiSuisoku = 1;
    KakuchoshiHogo = 1;
    bunkatuDL = 1;
    DownloadBufferSize = 32;
    MaxDownload = 2;
    LimitSpeed = "100";
    DownloadwindowMkeika = 1;
    MDLwindowListSave = 1;
    SDLwindowListSave = 1;
    URLEncodeCheck = 1;

    Referer = "Server";
    UserAgentCheck = 1;
    UserAgent = "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0)";

    ErrorLogCheck = 1;
}
