/*
 * Packs the fields of a filter set into one text record, reads single fields back, and keeps
 * stored set positions right when a set goes away. Typed text passes through Clean before Build
 * joins it, so Field can find a value by counting separators alone. The presets and row texts are
 * fixed tables built on first use.
 */
#include "prefs/FilterSets.h"

#include "common/myNTFCF.h"
#include "prefs/PrefsListFile.h"
#include "settings/prefa.h"

namespace prefs {

namespace {

constexpr char kSep = '\x02';

// The separator follows the last field too, so a finished record ends in Chr(2).
void appendField(std::string& record, std::string_view text) {
    record += text;
    record += kSep;
}

} // namespace

// Works byte by byte, which leaves Japanese text whole: in UTF-8 the bytes of a multi-byte
// character are all 0x80 or above, so none equals a dropped one.
std::string FilterSets::Clean(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (c != '\r' && c != '\n' && c != kSep)
            out += c;
    return out;
}

std::string FilterSets::Build(const FilterSetFields& f) {
    std::string record;
    appendField(record, Clean(f.name));
    // Any mode other than 0 or 1 is stored as "2", so -1 or 7 also ends up as no extension filter.
    appendField(record, std::to_string(f.mode == 0 ? 0 : f.mode == 1 ? 1 : 2));
    appendField(record, Clean(f.extensions));
    appendField(record, f.extractOn ? "1" : "0");
    appendField(record, Clean(f.extract));
    appendField(record, f.excludeOn ? "1" : "0");
    appendField(record, Clean(f.exclude));
    appendField(record, f.extractRegex ? "1" : "0");
    appendField(record, f.excludeRegex ? "1" : "0");
    // Unlike the mode, this is written as it comes: no chosen row gives "-1".
    appendField(record, std::to_string(f.combine));
    return record;
}

std::string FilterSets::Field(std::string_view record, int k) {
    return myNTFCF::MG_nthField(record, std::string(1, kSep), k);
}

const std::vector<FilterSets::Preset>& FilterSets::Presets() {
    static const std::vector<Preset> presets = {
        {"---選択タイプ---", ""},
        {"リンクファイル", "html,htm,cgi,php"},
        {"画像", "jpg,jpeg,gif,png,pic,pict,bmp,tif,tiff"},
        {"圧縮ファイル", "sit,hqx,sea,bin,zip,rar,tar,tgz,gz,taz,lzh,dmg,img"},
        {"サウンド", "mp3,wav,mid,midi,aif,aiff,mod,wma,ram"},
        {"ムービー", "mov,avi,qt,mpg,mpeg,mp4,wmv,rm,swf"},
        {"書類", "txt,doc,rtf,pdf"},
    };
    return presets;
}

const std::vector<std::string>& FilterSets::CombineRows() {
    static const std::vector<std::string> rows = {
        "拡張子フィルタ\u3000AND\u3000文字列フィルタ",
        "拡張子フィルタ\u3000OR\u3000文字列フィルタ",
    };
    return rows;
}

// With set 2 deleted, a stored 1 stays 1, 2 becomes -1 and 3 becomes 2. The deleted position must
// be 0 or more: passing -1 would lower every stored index from 0 up.
std::int32_t FilterSets::IndexAfterDelete(std::int32_t stored, int deleted) {
    if (stored < 0 || stored < deleted)
        return stored;
    return stored == deleted ? -1 : stored - 1;
}

// Changes the indexes in place, so call it exactly once for each deleted set; a second call would
// shift them again.
void FilterSets::RenumberAfterDelete(prefa& pref, int deleted) {
    for (std::int32_t* index : {&pref.FilterLink[1], &pref.FilterPickUp[1],
                                &pref.ClipboardFilterIndex, &pref.QBLKFilterIndex})
        *index = IndexAfterDelete(*index, deleted);
}

bool FilterSets::Save(const rt::FolderItem& folder, const std::vector<std::string>& sets) {
    return PrefsListFile::Write(folder, PrefsListFile::kFilterPref, sets);
}

} // namespace prefs
