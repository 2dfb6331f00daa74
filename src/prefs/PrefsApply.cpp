#include "prefs/PrefsApply.h"

#include "common/CustomHeader.h"
#include "prefs/PrefsListFile.h"
#include "prefs/PrefsServices.h"
#include "runtime/SaveFile.h"
#include "scripts/ScriptOptionStore.h"
#include "settings/AuthorizationListFile.h"
#include "settings/PrefFile.h"
#include "settings/PrefProperty.h"
#include "settings/prefa.h"

#include <algorithm>
#include <variant>

namespace prefs {

namespace {

Refusal notWritten(const std::string& file) {
    return Refusal{"設定を保存できませんでした（" + file +
                       "）。設定フォルダに書き込めるか確かめてください。",
                   "", -1};
}

bool unread(const std::vector<std::string>& unreadLists, const char* name) {
    return std::find(unreadLists.begin(), unreadLists.end(), name) != unreadLists.end();
}

// A list that could not be read showed no rows, so nothing could be chosen
// in it: what was chosen before stays, rather than "none".
void keepChoicesOfUnreadLists(const PrefsForm& form, const prefa& pref, prefa& next,
                              const std::vector<std::string>& unreadLists) {
    if (unread(unreadLists, PrefsListFile::kDownloadFolderList) && form.Row("PopupMenu3") < 0)
        next.DLFolderListNo = pref.DLFolderListNo;
    // Row 0 of the proxies, "ランダム", is no entry of the list: it stays a
    // choice of its own.
    if (unread(unreadLists, PrefsListFile::kProxyList) && form.Row("PopupMenu4") < 0) {
        next.ProxyListNo = pref.ProxyListNo;
        next.Proxy = pref.Proxy;
    }
    if (unread(unreadLists, PrefsListFile::kRefererList) && form.Row("PopupMenu5") < 0) {
        next.RefererListNo = pref.RefererListNo;
        if (next.RefererSelect == 2 && pref.RefererSelect == 2)
            next.Referer = pref.Referer;
    }
    if (unread(unreadLists, PrefsListFile::kFilterPref)) {
        if (form.Row("PopupMenu19") < 0)
            next.FilterLink[1] = pref.FilterLink[1];
        if (form.Row("PopupMenu20") < 0)
            next.FilterPickUp[1] = pref.FilterPickUp[1];
        if (form.Row("PopupMenu23") < 0)
            next.ClipboardFilterIndex = pref.ClipboardFilterIndex;
    }
    // A readable header list has the built-in set at least: no rows means
    // it could not be read.
    if (form.Rows("PopupMenu18").empty())
        next.CustomHeaderSelect = pref.CustomHeaderSelect;
}

} // namespace

PrefsLists ReadPrefsLists(PrefsServices& services) {
    const SettingsFolder::Resolution folder = services.Folder();
    PrefsLists lists;
    const struct {
        const char* name;
        std::vector<std::string>& entries;
    } files[] = {
        {PrefsListFile::kDownloadFolderList, lists.Folders},
        {PrefsListFile::kProxyList, lists.Proxies},
        {PrefsListFile::kRefererList, lists.Referers},
        {PrefsListFile::kFilterPref, lists.FilterSets},
    };
    for (const auto& file : files) {
        bool failed = false;
        file.entries = PrefsListFile::Read(folder.Folder, file.name, &failed);
        if (failed)
            lists.Unreadable.emplace_back(file.name);
    }
    // A locked settings folder keeps the reader from creating the file: the
    // window is filled with what was read (the default set at least), and the
    // program, told of the folder, says so and quits once the opening is over.
    myglobal::MG_CustomHeaderRead(lists.HeaderSets, folder);
    return lists;
}

ApplyResult ConfirmPrefs(const PrefsForm& form, prefa& pref, PrefsServices& services,
                         const rt::Dictionary& optionChanges, const rt::Dictionary& optionKept,
                         const std::vector<std::string>& unreadLists) {
    ApplyResult result;
    if ((result.refusal = PrefsMap::Validate(form)))
        return result;
    const SettingsFolder::Resolution folder = services.Folder();
    if (folder.Locked) {
        result.refusal = notWritten(folder.Folder.Path().string());
        return result;
    }

    prefa next = pref;
    PrefsMap::Store(form, next);
    keepChoicesOfUnreadLists(form, pref, next, unreadLists);

    std::vector<std::string> proxies = form.Rows("PopupMenu4");
    if (!proxies.empty())
        proxies.erase(proxies.begin()); // "ランダム" is no entry of the list
    const struct {
        const char* name;
        std::vector<std::string> rows;
    } lists[] = {
        {PrefsListFile::kDownloadFolderList, form.Rows("PopupMenu3")},
        {PrefsListFile::kProxyList, proxies},
        {PrefsListFile::kRefererList, form.Rows("PopupMenu5")},
    };
    // The list files are written aside first and take their places only
    // once the account list and the settings file are written: a failure on
    // the way leaves them as they were.
    std::vector<std::pair<const char*, std::unique_ptr<rt::SaveFile>>> pending;
    for (const auto& list : lists) {
        if (unread(unreadLists, list.name))
            continue;
        auto file = std::make_unique<rt::SaveFile>(folder.Folder.Child(list.name), true);
        if (!file->Write(PrefsListFile::Format(list.rows)) || !file->Flush()) {
            result.refusal = notWritten(list.name);
            return result;
        }
        pending.emplace_back(list.name, std::move(file));
    }
    if (optionChanges.Count() > 0 || optionKept.Count() > 0) {
        const rt::Dictionary options =
            ScriptOptionStore::Merged(folder.Folder, optionChanges, optionKept);
        auto file =
            std::make_unique<rt::SaveFile>(folder.Folder.Child(ScriptOptionStore::kFileName), true);
        if (!file->Write(ScriptOptionStore::Format(options)) || !file->Flush()) {
            result.refusal = notWritten(ScriptOptionStore::kFileName);
            return result;
        }
        pending.emplace_back(ScriptOptionStore::kFileName, std::move(file));
    }
    const std::unique_ptr<rt::CredentialStore> store = services.Store(folder.Folder);
    if (AuthorizationListFile::Write(next.AuthorizationList, folder.Folder, *store) !=
        AuthorizationListFile::WriteResult::Written) {
        result.refusal = notWritten(AuthorizationListFile::kFileName);
        return result;
    }
    // The accounts are in their file and the store now, whatever fails
    // next, and Pref follows them at once: an unknown password kept by the
    // write lies under its entry's new number, and the next OK (or a window
    // opened anew) must look for it there, not under the key it left, nor
    // write a deleted account back over it.
    next.AuthorizationList = AuthorizationListFile::AsWritten(next.AuthorizationList);
    pref.AuthorizationList = next.AuthorizationList;
    result.accountsSaved = true;
    switch (PrefFile::Write(next, true, folder, *store)) {
    case PrefFile::WriteResult::Written:
        break;
    case PrefFile::WriteResult::SecretNotStored:
        // The file is written; the store kept the secrets it held, and so
        // does Pref.
        for (const PrefProperty& p : PrefProperty::All())
            if (p.Kept == PrefProperty::Storage::CredentialStore)
                if (auto* member = std::get_if<std::string prefa::*>(&p.Field))
                    next.*(*member) = pref.*(*member);
        result.refusal = Refusal{"パスワードを保存できませんでした。キーリングが使えるか確かめて"
                                 "ください。",
                                 "", -1};
        break;
    default:
        result.refusal = notWritten(PrefFile::kFileName);
        result.refusal->message += "アカウントの一覧は保存しました。";
        return result;
    }
    // The settings file is written, so Pref follows it whatever fails next.
    // The list files are put in place each on its own: one that cannot be
    // keeps its old content, and the refusal names it.
    for (auto& [name, file] : pending) {
        if (!file->Commit() && !result.refusal)
            result.refusal = notWritten(name);
    }
    if (result.refusal)
        result.refusal->message += "ほかの設定は保存しました。";

    pref = std::move(next);
    services.ClipboardWatch(pref.ClipboardURL == 1);
    services.CustomHeaderSet(folder);
    services.ExtractorRefresh();
    services.FilterSetReload(folder.Folder);
    services.TranslationOptionsReload();
    services.TranslationScriptsReload();
    result.applied = !result.refusal;
    return result;
}

} // namespace prefs
