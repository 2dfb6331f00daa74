/*
 * Holds the one table that ties each setting's name to its member of prefa and to the place where
 * it is kept between runs. Code that reads or writes settings walks the table through All or looks
 * up a single key through Find, so a setting takes part in both by having a row here. The table is
 * built at compile time, and the assertions after it stop the build when its size, its number of
 * kept settings or the uniqueness of its rows is off. Nothing in it changes during the run, so it
 * needs no set-up call.
 */
#include "settings/PrefProperty.h"

namespace {

// Makes the name and the member pointer from one token, so the two cannot drift apart. The name is
// also the key in the settings file or the credential store: renaming a member of prefa changes
// that key, and a value saved under the old one is no longer found.
#define P(name, kept)                                                                              \
    PrefProperty {                                                                                 \
#name, &prefa::name, PrefProperty::Storage::kept                                           \
    }

// In the order of the members of prefa, which is the order of the lines of
// the settings file.
constexpr auto kTable = std::to_array<PrefProperty>({
    P(Chofuku, File),
    P(Tuika, File),
    P(HTTPlink, File),
    P(HTTPSLink, File),
    P(FTPlink, File),
    P(mailtoLink, File),
    P(HrefCheck, File),
    P(SrcCheck, File),
    P(TokushuURLCheck, File),
    P(SameHostCheck, File),
    P(LinkChosa, File),
    P(Kaisou, File),
    P(ExTimeOut, File),
    P(ExRetry, File),
    P(AutoAddDLlist, File),
    P(DLlistAddWindow, File),
    P(RefererSet, File),
    P(Windowhihyouji, File),
    P(ClickableURL, File),
    P(URLsave, File),
    P(FilterLink, File),
    P(FilterPickUp, File),
    P(ClipboardURL, File),
    P(ClipboardFilterIndex, File),
    P(QBLKFilterIndex, File),
    P(QuickURLFilter, None),
    P(QuickURLFilterNo, None),
    P(Filter_Text, File),
    P(Filter_TextCheck, File),
    P(URLListSave, File),
    P(ToolbarText, File),
    P(Renbantenkai, File),
    P(RenbanAddZero, File),
    P(AutoDL, File),
    P(Retry, File),
    P(ReTryTimerTicks, File),
    P(ListEndRetry, File),
    P(TimeOut, File),
    P(DLFolderCheck, File),
    P(DLFolder, File),
    P(DLFolderListNo, File),
    P(DirectoryDownload, File),
    P(GuessFileName, File),
    P(ModifiedDate, File),
    P(KakuchoshiSuisoku, File),
    P(KakuchoshiHogo, File),
    P(AppLaunch, File),
    P(AppLaunchPath, File),
    P(DLendWindowClose, File),
    P(FileComment, File),
    P(CompleteFolderOpen, File),
    P(CompleteSound, File),
    P(DLendDelete, File),
    P(OneItemCompleteDelete, File),
    P(cURLengine, File),
    P(bunkatuDL, File),
    P(DownloadSize, File),
    P(RedirectCheck, File),
    P(DownloadBufferSize, File),
    P(MaxDownload, File),
    P(SameFileName, File),
    P(HTTP11Connection, File),
    P(ZeroResume, File),
    P(LimitSpeedCheck, File),
    P(LimitSpeed, File),
    P(DownloadInterval, File),
    P(BunkatsuMaeCheck, File),
    P(WindowCookieClear, File),
    P(MDErrorLogPrint, File),
    P(DownloadwindowMkeika, File),
    P(MDLwindowListSave, File),
    P(SDLwindowListSave, File),
    P(WindowListPanelOpen, File),
    P(URLEncodeCheck, File),
    P(AuthorizationCheck, File),
    P(AuthorizationOption, File),
    P(AuthorizationName, File),
    P(AuthorizationID, File),
    P(AuthorizationPass, CredentialStore),
    P(AuthorizationList, None),
    P(ProxyCheck, File),
    P(ProxyListNo, File),
    P(Proxy, File),
    P(ProxyPort, File),
    P(RefererCheck, File),
    P(RefererSelect, File),
    P(RefererListNo, File),
    P(Referer, File),
    P(UserAgentCheck, File),
    P(UserAgent, File),
    P(CustomHeaderCheck, File),
    P(CustomHeaderSelect, File),
    P(CustomHeader, None),
    P(CustomHeaderUse, None),
    P(Kidou_MainWindow, File),
    P(Kidou_SpeedDownloadWindow, File),
    P(Kidou_DownloadWindow, File),
    P(kidou_DropWindow, File),
    P(KidouLink, File),
    P(DefaultBrowser, File),
    P(DropWindowForm, File),
    P(DropNewOpenWindow, File),
    P(DropWindowCheck, File),
    P(QBLKDLtoroku, File),
    P(ScriptDLtouroku, None),
    P(ScriptReload, None),
    P(ScriptDLFolder, None),
    P(ScriptReferer, None),
    P(ScriptExtractor, None),
    P(ScriptMainExtractor, None),
    P(ScriptSelDLtouroku, File),
    P(ScriptSelReload, File),
    P(ScriptSelDLFolder, File),
    P(ScriptSelReferer, File),
    P(ScriptSelExtractor, File),
    P(ScriptSelMainExtractor, File),
    P(ScriptDLtourokuCheck, File),
    P(ScriptReloadCheck, File),
    P(ScriptExtractorCheck, File),
    P(ScriptMainExtractorCheck, File),
    P(URLTranslation, File),
    P(URLTranslationTiming, File),
    P(Debug, File),
    P(DebugHTTPLog, None),
    P(ScriptURLTranslation, None),
    P(ErrorLogCheck, File),
    P(Log_kiroku, File),
    P(Log_hozon, File),
    P(DownloadRirekiFolder, File),
    P(MainWindowLeft, File),
    P(MainWindowTop, File),
    P(MainWindowWidth, File),
    P(MainWindowHeight, File),
    P(DownloadWindowLeft, File),
    P(DownloadWindowTop, File),
    P(DownloadWindowWidth, File),
    P(DownloadWindowHeight, File),
    P(DownloadWindowMLeft, File),
    P(DownloadWindowMTop, File),
    P(DownloadWindowMWidth, File),
    P(DownloadWindowMHeight, File),
    P(DropWindowLeft, File),
    P(DropWindowTop, File),
    P(DropWindowWidth, File),
    P(DropWindowHeight, File),
    P(QBLKwindowLeft, File),
    P(QBLKwindowTop, File),
    P(QBLKwindowWidth, File),
    P(QBLKwindowHeight, File),
    P(ScrapWindowLeft, File),
    P(ScrapWindowTop, File),
    P(ScrapWindowWidth, File),
    P(ScrapWindowHeight, File),
    P(LogwindowLeft, File),
    P(LogwindowTop, File),
    P(LogwindowWidth, File),
    P(LogwindowHeight, File),
    P(ScriptWindowLeft, File),
    P(ScriptWindowTop, File),
    P(ScriptWindowWidth, File),
    P(ScriptWindowHeight, File),
    P(ClipboardURLFilter, File),
    P(Filter, File),
    P(FilterListNo, File),
    P(FilterNO, File),
    P(Filter_Text_Link, File),
    P(Kakucho, File),
    P(YouTubeFileName, File),
});

#undef P

// Folds only the 26 ASCII letters, whatever the locale, and can run at compile time, which
// std::tolower cannot. Other bytes, such as those of a UTF-8 sequence, pass through unchanged.
constexpr char foldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Comparing the lengths first keeps the loop from reading past the end of the shorter name, and
// makes a mere prefix such as "Filter" differ from "FilterNO".
constexpr bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    }
    return true;
}

// Compares each row with the ones after it, 168 * 167 / 2 = 14028 pairs, during compilation. Names
// are compared the way Find does it, since of two names differing only in case it would reach just
// the first. A member listed under two names would get two lines in the file, and the later one
// would win when read.
constexpr bool namesAndMembersDistinct() {
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        for (std::size_t j = i + 1; j < kTable.size(); ++j) {
            if (sameNameIgnoringCase(kTable[i].Name, kTable[j].Name) ||
                kTable[i].Field == kTable[j].Field)
                return false;
        }
    }
    return true;
}

// Counts the rows of the file and of the credential store together: of the 168 rows, 13 are marked
// None, which leaves 155. Adding a bool to n adds 1 for each row that is kept.
constexpr std::size_t storedCount() {
    std::size_t n = 0;
    for (const PrefProperty& p : kTable)
        n += p.Kept != PrefProperty::Storage::None;
    return n;
}

// A new setting needs its row in the table and a higher kCount, and a higher kStoredCount too when
// it is kept between runs; changing one without the other stops the build here.
static_assert(kTable.size() == PrefProperty::kCount, "prefa has 168 settings");
static_assert(storedCount() == PrefProperty::kStoredCount, "155 settings are kept between runs");
static_assert(namesAndMembersDistinct(), "a setting is listed twice");

} // namespace

// The span refers to the table itself, which lives for the whole run, so callers may hold on to it
// and to pointers to its rows. Its order fixes the order of the lines that PrefFile::Format
// writes.
std::span<const PrefProperty> PrefProperty::All() {
    return kTable;
}

// Searches from the top and ignores ASCII case, so a hand-edited "proxyport" finds ProxyPort. The
// first match is the only one, as the assertion on distinct names ensures.
const PrefProperty* PrefProperty::Find(std::string_view name) {
    for (const PrefProperty& p : kTable) {
        // Rows marked None match as well, so a caller that wants only kept settings has to test
        // Kept itself.
        if (sameNameIgnoringCase(p.Name, name))
            return &p;
    }
    // Reached for an unknown key and for an empty one, which is what a malformed index in the
    // settings file turns into; callers must test for null.
    return nullptr;
}
