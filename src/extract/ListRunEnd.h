#pragma once

class ExtractorList;

namespace URLALL {
class ExtractRun;
}

namespace myglobal {

// Duplicate removal after a text or file list-up, while run is running and
// Pref.Chofuku is 0: the rows of window (all of them, earlier runs' rows
// too) come back once each, in the order of their first appearance; rows are
// the same when their texts are the same byte for byte. Status "重複チェック".
// A stop while the rows are read leaves the list untouched; once the list
// has been emptied for the rebuild, the rebuild completes, so no row is
// lost.
void mesog_onajiURLkesi(ExtractorList& window, URLALL::ExtractRun& run);

// The end of a list-up run that was not stopped (run running; nullptr or a
// stopped run: nothing happens): the count label "項目数：" and the number of
// rows, no sort mark, the list file saved (MP_ListSave) and, after a web
// extraction (myglobal::g_webget) with Pref.AutoAddDLlist 1, the list
// registered (MP_Download).
void mesog_urllist(ExtractorList& window, const URLALL::ExtractRun* run);

} // namespace myglobal
