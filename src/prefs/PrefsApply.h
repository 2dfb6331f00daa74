#pragma once
#include "prefs/PrefsForm.h"
#include "prefs/PrefsMap.h"
#include "runtime/Dictionary.h"

#include <optional>
#include <string>
#include <vector>

class prefa;

namespace prefs {

class PrefsServices;

// The lists read for the opening of the preferences window; a list file that
// cannot be read counts as empty.
PrefsLists ReadPrefsLists(PrefsServices& services);

// OK of the preferences window. Refuses values that would stop or flood
// downloads (PrefsMap::Validate) and a settings folder it cannot write;
// otherwise stores the form into a copy of `pref` and writes, in this order,
// the list files and the option values aside, the authorisation list with
// its passwords, the settings file with its secrets, then puts the list
// files in place. Every file is written whole and atomically. Whatever step
// fails, what is in memory is what is on disk, and no stored secret is lost:
// - a failure before the authorisation list changes nothing;
// - once the authorisation list is written, pref.AuthorizationList follows
//   it (accountsSaved), even when the settings file then fails;
// - once the settings file is written, the copy replaces `pref` in one step,
//   with the secrets the store kept when one could not be stored, and the
//   watcher, header set, extractor window, filter sets and translation
//   scripts follow it, even when a list file cannot then be put in place
//   (that one keeps its old content).
// Any failure gives a refusal saying what was and was not saved; the window
// shows it and stays open, so that another OK may write it all.
//
// `unreadLists` are the list files that could not be read when the window
// opened (PrefsLists::Unreadable): the window showed them empty, so none of
// them is written, and the choices made in them stay as stored. The others
// are written from the rows the window shows, which are what it read.
//
// `optionChanges` are the option values of the URL translation scripts that
// the user changed, `optionKept` the other values of the panels shown; they
// are merged into "ScriptURLTranslation" as it is now (ScriptOptionStore),
// written aside with the list files. After the
// filter sets, the application rereads the option values and rebuilds its
// translation scripts.
struct ApplyResult {
    bool applied = false;
    // The authorisation list was written: the window takes its entries back
    // from pref, with the marks of their unknown passwords as now written.
    bool accountsSaved = false;
    std::optional<Refusal> refusal;
};
ApplyResult ConfirmPrefs(const PrefsForm& form, prefa& pref, PrefsServices& services,
                         const rt::Dictionary& optionChanges = {},
                         const rt::Dictionary& optionKept = {},
                         const std::vector<std::string>& unreadLists = {});

} // namespace prefs
