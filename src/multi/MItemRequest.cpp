/*
 * Gathers everything one queued download needs into a plain MItemRequest, then copies it into
 * whichever engine carries out the transfer. Build settles each setting from the item's record
 * first, and from the window state or the preferences where the item has none. ApplyTo initialises
 * an engine, passes on the settings both engines share through applyShared and adds the engine's
 * own. Folder, proxy, referer and the engine choice are not copied by ApplyTo, so its caller has
 * to read them from the request.
 */
#include "multi/MItemRequest.h"

#include "base/myglobal.h"
#include "common/Authorization.h"
#include "common/CookieStore.h"
#include "common/RandomProxy.h"
#include "common/WebURL.h"
#include "multi/ListInfoRecord.h"
#include "multi/MultiWindowState.h"
#include "net/DownloadSocket.h"
#include "net/SameNamePolicy.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "scripts/ItemReferer.h"
#include "scripts/SimpleScriptRunners.h"
#include "settings/BufferSize.h"
#include "settings/prefa.h"
#include "transfer/curlShell.h"

#include <algorithm>
#include <cmath>
#include <limits>

using Field = ListInfoRecord::Field;

namespace {

// The multi-download window names itself when its proxy list cannot be read.
constexpr std::string_view kProxyListFailure = "Error<MP_RandomProxyM>";

// An item field present and not empty, else nothing: the window's value
// applies.
std::optional<std::string> filled(const ListInfoRecord& item, int field) {
    if (!item.Has(field))
        return std::nullopt;
    std::string v = item.Get(field);
    if (v.empty())
        return std::nullopt;
    return v;
}

// A number past the range of int (a stored field is text of any size) is
// clamped to the nearest end rather than wrapped into a nonsense value.
int whole(double v) {
    // Infinity and NaN give 0. The clamp comes before the cast because converting a double outside
    // the range of int is undefined: 3000000000 gives 2147483647.
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(v),
                                       static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

} // namespace

myglobal::ProxySetting MItemRequest::WindowProxySetting(const MultiWindowState& w) {
    return {w.p_ProxyCheck == 1, w.p_Proxy};
}

myglobal::ProxyTarget MItemRequest::WindowProxy(const MultiWindowState& w) {
    const myglobal::ProxySetting setting = WindowProxySetting(w);
    return myglobal::SwitchedProxy(setting.on, setting.choice, kProxyListFailure);
}

MItemRequest MItemRequest::Build(const MultiWindowState& w, const ListInfoRecord& item,
                                 const std::string& url, const FolderRuleName& folderRuleName,
                                 int selectedFolderRule) {
    const prefa* pref = myglobal::Pref;
    MItemRequest r;

    // The item's own folder wins, then the folder chosen for the window if the preference asks for
    // it, then the window's folder path. If none applies, Folder keeps its initial value.
    if (const auto path = filled(item, Field::SaveFolder))
        r.Folder = rt::GetFolderItem(*path);
    else if (pref && pref->DLFolderCheck != 0)
        r.Folder = w.p_DLselectFolder;
    else if (!w.p_DLFolder.empty())
        r.Folder = rt::GetFolderItem(w.p_DLFolder);

    // An FTP address goes to curl whatever engine the window has set, and the scheme is matched
    // without regard to letter case.
    r.UseCurl = w.p_cURLengine != 0 || rt::StartsWithCI(url, "ftp://");

    // The test is for presence, not for text: an empty proxy field is handed on as an empty value,
    // distinct from an absent one. A failed look-up is recorded in ProxyMissing for the caller to
    // act on.
    const myglobal::ProxyTarget proxy = myglobal::ItemProxy(
        item.Has(Field::Proxy) ? std::optional(item.Get(Field::Proxy)) : std::nullopt,
        WindowProxySetting(w), kProxyListFailure);
    r.ProxyHost = proxy.host;
    r.ProxyPort = proxy.port;
    r.ProxyMissing = proxy.Missing();

    // A referer field that is present decides the matter even when empty; the window's referer is
    // used only when the field is absent.
    if (item.Has(Field::Referer))
        r.Referer = ItemReferer::For(item.Get(Field::Referer), url);
    else if (w.p_RefererCheck == 0)
        r.Referer = ItemReferer::For(w.p_Referer, url);

    // The item stores the rule as a number, which folderRuleName turns into a name. A number
    // without a name leaves FolderRuleKnown false and the script name empty, so the caller can
    // tell an unknown rule from a usable one.
    if (const auto rule = filled(item, Field::FolderCreation)) {
        r.DirectorySave = whole(rt::Val(*rule));
        const auto name = folderRuleName(r.DirectorySave);
        r.FolderRuleKnown = name.has_value();
        r.ScriptSelDLFolder = name.value_or("");
    } else {
        r.DirectorySave = w.p_DirectoryDownload;
        // Here the name comes from the selected rule passed in by the caller, not from the
        // window's DirectorySave number.
        r.ScriptSelDLFolder = folderRuleName(selectedFolderRule).value_or("");
    }

    const auto timeOut = filled(item, Field::TimeOut);
    r.TimeOutSeconds = timeOut ? rt::Val(*timeOut) : w.p_TimeOut;
    const auto floor = filled(item, Field::MinimumSize);
    r.DownloadRestriction = floor ? rt::Val(*floor) : w.p_DownloadSize;
    const auto noRedirect = filled(item, Field::NoRedirect);
    r.RedirectKinsi = noRedirect ? whole(rt::Val(*noRedirect)) : w.p_RedirectCheck;
    r.CommentCheck = w.p_FileComment;
    // The size is held to its permitted range first and multiplied by 1024 afterwards, so a held
    // value of 64 becomes 65536. The limits therefore apply to the unmultiplied number.
    r.FileBufferSize =
        BufferSize::Held(item.Has(Field::BufferSize) ? rt::Val(item.Get(Field::BufferSize))
                                                     : w.p_DownloadBufferSize) *
        1024.0;

    // The URL read once, where a look-up asks for it: the cookie and account
    // look-ups take the server the request goes to.
    std::optional<WebURL::Reading> reading;
    // The lambda returns a reference into the local optional, so the reading is valid only while
    // Build runs. An item with no cookies, no matching look-ups and its own account never has its
    // URL parsed here.
    const auto read = [&]() -> const WebURL::Reading& {
        if (!reading)
            reading = WebURL::ReadingOf(url);
        return *reading;
    };
    if (const auto own = filled(item, Field::Cookies)) {
        for (const std::string& c : rt::SplitFieldsB(*own, "\x02")) {
            // The item's own rows belong to its URL, or to the page that set
            // them where they keep it.
            if (std::string pair = myglobal::OwnCookiePair(read(), c, read()); !pair.empty())
                r.SetCookie.push_back(std::move(pair));
            rt::yieldToLoop();
        }
    }
    // Window cookies are added after the item's own, and only those that MG_Cookie accepts for
    // this URL. Nothing here removes a name that occurs in both.
    for (const std::string& entry : w.p_SetCookie) {
        if (myglobal::MG_Cookie(read(), entry))
            r.SetCookie.push_back(myglobal::CookiePair(entry));
        rt::yieldToLoop();
    }

    if (item.Has(Field::UserAgent))
        r.UserAgent = item.Get(Field::UserAgent);
    else if (w.p_UserAgentCheck == 1)
        r.UserAgent = w.p_UserAgent;

    // The field holds ID, password and send option, separated by the character 2. Its presence
    // alone keeps the saved accounts out, even if the parts are empty.
    if (item.Has(Field::Authorization)) {
        const std::string a = item.Get(Field::Authorization);
        r.AuthorizationID = rt::NthFieldB(a, "\x02", 1);
        r.AuthorizationPass = rt::NthFieldB(a, "\x02", 2);
        r.AuthorizationOption = whole(rt::Val(rt::NthFieldB(a, "\x02", 3)));
    } else if (pref && pref->AuthorizationCheck == 1) {
        std::string id;
        std::string pass;
        if (myglobal::MG_Authorization(read(), id, pass)) {
            r.AuthorizationID = id;
            r.AuthorizationPass = pass;
        }
        // The option and the SavedAccounts flag are set even when no account matches the URL; only
        // ID and password depend on a match.
        r.AuthorizationOption = pref->AuthorizationOption;
        r.SavedAccounts = true;
    }

    if (item.Has(Field::SaveName))
        r.SaveName = item.Get(Field::SaveName);
    r.KakuchoshiCheck = w.p_KakuchoshiSuisoku == 1;
    r.KakuchoshiHogo = w.p_KakuchoshiHogo == 1;
    r.ModifiedDateCheck = w.p_ModifiedDate == 1;
    r.SameFileName = SameNamePolicy::Effective(
        item.Has(Field::SameName) ? std::optional(item.Get(Field::SameName)) : std::nullopt,
        w.p_SameFileName);
    if (item.Has(Field::Checksum))
        r.CRCHash = item.Get(Field::Checksum);
    if (item.Has(Field::RequestBody))
        r.FormSendText = item.Get(Field::RequestBody);

    // Without preferences, the speed limit, custom headers and HTTP/1.1 settings keep their
    // initial values.
    if (pref) {
        if (pref->LimitSpeedCheck == 1)
            r.LimitSpeed = pref->LimitSpeed;
        r.CustomHeaderCheck = pref->CustomHeaderCheck == 1;
        for (std::size_t i = 0; i < 8; ++i) {
            r.CustomHeaderUse[i] = pref->CustomHeaderUse[i] == 1;
            r.CustomHeader[i] = pref->CustomHeader[i];
            rt::yieldToLoop();
        }
        // ZeroResume is looked at only when HTTP/1.1 is switched on.
        if (pref->HTTP11Connection == 1) {
            r.HTTP11Check = true;
            r.HTTP11ZeroResume = pref->ZeroResume == 1;
        }
    }
    // Owner is not set in Build, yet applyShared copies it, so a caller that needs one must set it
    // before ApplyTo.
    return r;
}

namespace {

// The settings both engines name alike; each ApplyTo adds its engine's own.
template <typename Engine> void applyShared(const MItemRequest& r, Engine& s) {
    s.DirectorySave = r.DirectorySave;
    s.ScriptSelDLFolder = r.ScriptSelDLFolder;
    s.DownloadRestriction = r.DownloadRestriction;
    s.RedirectKinsi = r.RedirectKinsi;
    s.CommentCheck = r.CommentCheck;
    s.SetCookie = r.SetCookie;
    // Optional values are copied only when present, so an absent one leaves what the engine holds
    // after MP_Initialize. The flags below likewise only switch on and never off.
    if (r.UserAgent)
        s.UserAgent = *r.UserAgent;
    if (r.AuthorizationID)
        s.AuthorizationID = *r.AuthorizationID;
    if (r.AuthorizationPass)
        s.AuthorizationPass = *r.AuthorizationPass;
    if (r.AuthorizationOption)
        s.AuthorizationOption = *r.AuthorizationOption;
    s.SavedAccounts = r.SavedAccounts;
    if (r.KakuchoshiCheck)
        s.KakuchoshiCheck = true;
    if (r.KakuchoshiHogo)
        s.KakuchoshiHogo = true;
    if (r.ModifiedDateCheck)
        s.ModifiedDateCheck = true;
    s.SameFileName = r.SameFileName;
    s.Owner = r.Owner;
    if (r.CRCHash)
        s.CRCHash = *r.CRCHash;
    if (r.FormSendText)
        s.FormSendText = *r.FormSendText;
    s.CustomHeaderCheck = r.CustomHeaderCheck;
    s.CustomHeaderUse = r.CustomHeaderUse;
    s.CustomHeader = r.CustomHeader;
}

} // namespace

void MItemRequest::ApplyTo(DownloadSocket& s) const {
    // Initialising comes first so that it cannot undo the settings copied after it.
    s.MP_Initialize();
    applyShared(*this, s);
    // The socket arms its own time-out watch when it starts to connect.
    s.TimeOut = TimeOutSeconds * 1000.0;
    s.FileBufferSize = FileBufferSize;
    if (SaveName)
        s.SaveFilename = *SaveName;
    if (HTTP11Check) {
        s.HTTP11Check = true;
        s.HTTP11ZeroResume = HTTP11ZeroResume;
    }
}

void MItemRequest::ApplyTo(curlShell& s) const {
    s.MP_Initialize();
    applyShared(*this, s);
    // This engine takes whole seconds where the socket takes milliseconds: 90.7 becomes 90 here
    // and 90700 there.
    s.TimeOut = whole(TimeOutSeconds);
    if (SaveName)
        s.SaveFileName = *SaveName;
    // Only this engine receives the speed limit; the buffer size and the HTTP/1.1 settings go only
    // to DownloadSocket.
    if (LimitSpeed)
        s.LimitSpeed = *LimitSpeed;
}
