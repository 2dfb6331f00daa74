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
// otherwise stores the form into a copy of `pref` and writes the list files,
// the authorisation list and the settings file, each whole and atomically
// (the list files aside first, put in place last). Only when every file is
// written does the copy replace `pref` in one step, and the watcher, header
// set, extractor window and filter sets follow it. On a refusal or a failed
// write `pref` is unchanged, the list files keep their old content, and the
// result says why (the window shows it and stays open).
//
// `unreadLists` are the list files that could not be read when the window
// opened (PrefsLists::Unreadable): the window showed them empty, so none of
// them is written, and the choices made in them stay as stored. A list file
// found unreadable since (PrefsListFile::Kept) is not written either.
//
// `optionChanges` are the option values of the URL translation scripts that
// the user changed, `optionKept` the other values of the panels shown; they
// are merged into "ScriptURLTranslation" as it is now (ScriptOptionStore),
// written aside with the list files. After the
// filter sets, the application rereads the option values and rebuilds its
// translation scripts.
struct ApplyResult {
    bool applied = false;
    std::optional<Refusal> refusal;
};
ApplyResult ConfirmPrefs(const PrefsForm& form, prefa& pref, PrefsServices& services,
                         const rt::Dictionary& optionChanges = {},
                         const rt::Dictionary& optionKept = {},
                         const std::vector<std::string>& unreadLists = {});

} // namespace prefs
