#include "extract/FilterModule.h"

#include "base/myglobal.h"
#include "common/LogModule.h"
#include "runtime/Text.h"
#include "runtime/TextInputStream.h"
#include "runtime/Thread.h"
#include "settings/SettingsFolder.h"
#include "settings/prefa.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QString>

#include <cmath>
#include <limits>
#include <set>

namespace FilterModule {

std::vector<std::string> p_FilterSet;
std::string p_QuickLinkFilter;
std::string p_QuickFilter;

namespace {

const std::string kSep = "\x02";

std::set<std::string>& toldThisRun() {
    static std::set<std::string> told;
    return told;
}

void tell(const std::string& text) {
    if (toldThisRun().insert(text).second)
        Message(text);
}

// Val of a field as the class library's Integer takes it, clamped so that
// a huge number typed into a record cannot overflow the conversion.
int intValue(const std::string& s) {
    const double v = rt::Val(s);
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Empty search texts are passed over on both sides: an empty alternative
// (a stray "," in the typed terms) neither hits nor blocks, and an empty part
// of a ";" alternative is not required. Otherwise a trailing "," in the
// exclude terms would drop every URL.
bool contains(const std::string& url, const std::string& term) {
    return !term.empty() && rt::InStr(url, term) > 0;
}

bool MP_PickUpURL(const std::string& term, const std::string& url) {
    bool anyPart = false;
    for (const auto& part : rt::SplitFieldsB(term, ";")) {
        if (part.empty())
            continue;
        if (!contains(url, part))
            return false;
        anyPart = true;
        rt::yieldToLoop();
    }
    return anyPart;
}

bool termHits(const std::string& alternative, const std::string& url) {
    if (alternative.find(';') != std::string::npos)
        return MP_PickUpURL(alternative, url);
    return contains(url, alternative);
}

// The class library's RegEx matched without regard to letter case by
// default; the program set no option, so neither do we.
bool MP_RegEX(const std::string& text, const std::string& pattern) {
    // Japanese keyboards type the yen sign where the backslash belongs.
    const std::string fixed = rt::ReplaceAllB(pattern, "\xC2\xA5", "\\");
    const QRegularExpression re(QString::fromUtf8(fixed.data(), qsizetype(fixed.size())),
                                QRegularExpression::CaseInsensitiveOption);
    if (!re.isValid()) {
        tell(re.errorString().toStdString());
        return false;
    }
    return re.match(QString::fromUtf8(text.data(), qsizetype(text.size()))).hasMatch();
}

bool decide(int mode, bool orCombination, bool extractOn, bool excludeOn, bool E, bool X, bool I,
            bool O) {
    if (mode == 0) {
        if (extractOn)
            return orCombination ? ((E || I) && !O) : (E && I && !O);
        if (excludeOn)
            return orCombination ? !O : (E && !O);
        return E;
    }
    if (mode == 1) {
        if (extractOn)
            return I || !X;
        if (excludeOn)
            return orCombination ? !(X || O) : !(X && O);
        return !X;
    }
    if (extractOn)
        return I;
    if (excludeOn)
        return !O;
    return true;
}

std::string modeText(const QuickFilterPanel& p) {
    if (p.ExtractMode)
        return "0";
    if (p.ExcludeMode)
        return "1";
    if (p.NoneMode)
        return "2";
    return "";
}

} // namespace

void MG_NewMessageRun() {
    toldThisRun().clear();
}

std::string MG_QuickRecord(const std::string& name, const QuickFilterPanel& panel) {
    const auto flag = [](bool b) {
        return std::string(b ? "1" : "0");
    };
    std::string record;
    for (const std::string& field :
         {name, modeText(panel), panel.Extensions, flag(panel.ExtractCheck), panel.ExtractText,
          flag(panel.ExcludeCheck), panel.ExcludeText, flag(panel.ExtractRegEx),
          flag(panel.ExcludeRegEx), std::to_string(panel.Combination)})
        record += field + kSep;
    return rt::ReplaceAllB(record, "\r", "");
}

void MG_FilterSet() {
    MG_FilterSet(SettingsFolder::Resolve().Folder);
}

void MG_FilterSet(const rt::FolderItem& settingsFolder) {
    // Built aside and put in place at the end: filtering calls running on
    // other threads between two yields never see a half-built list.
    std::vector<std::string> fresh;
    const rt::FolderItem file = settingsFolder.Child("FilterPref");
    if (file.Exists()) {
        if (auto in = file.OpenAsTextFile()) {
            while (!in->EndOfFile()) {
                std::string line = in->ReadLine();
                if (!line.empty())
                    fresh.push_back(std::move(line));
                rt::yieldToLoop();
            }
            in->Close();
        }
    }
    if (!p_QuickLinkFilter.empty())
        fresh.push_back(p_QuickLinkFilter);
    if (!p_QuickFilter.empty())
        fresh.push_back(p_QuickFilter);
    p_FilterSet = std::move(fresh);
    MG_NewMessageRun();
}

void MG_FilterQuickPref(const QuickFilterDrawer* window) {
    MG_FilterQuickPref(window, SettingsFolder::Resolve().Folder);
}

void MG_FilterQuickPref(const QuickFilterDrawer* window, const rt::FolderItem& settingsFolder) {
    if (!window) {
        p_QuickLinkFilter.clear();
        p_QuickFilter.clear();
    } else {
        p_QuickLinkFilter = MG_QuickRecord("Link", window->Link);
        p_QuickFilter = MG_QuickRecord("ListUp", window->ListUp);
    }
    MG_FilterSet(settingsFolder);
}

std::string MG_Filtering(const std::string& url, int setNumber) {
    if (url.empty())
        return "";
    if (setNumber < 0)
        return url;
    if (static_cast<std::size_t>(setNumber) >= p_FilterSet.size()) {
        tell("Error<MG_Filterring>");
        return url;
    }
    // A copy taken before the first yield: a rebuild of the list while this
    // call waits cannot change the record under it.
    const std::string record = p_FilterSet[setNumber];
    return MG_FilterRecord(url, record);
}

std::string MG_FilterRecord(const std::string& url, const std::string& record) {
    if (url.empty())
        return "";
    const std::vector<std::string> fields = rt::SplitFieldsB(record, kSep);
    const auto field = [&](std::size_t n) {
        return n <= fields.size() ? fields[n - 1] : std::string();
    };

    const int mode = intValue(field(2));
    std::vector<std::string> suffixes;
    if (field(2) != "2") {
        for (const auto& item : rt::SplitFieldsB(field(3), ",")) {
            if (!item.empty())
                suffixes.push_back(item == "/" ? item : "." + item);
            rt::yieldToLoop();
        }
    }
    const bool extractOn = field(4) == "1";
    const bool excludeOn = field(6) == "1";
    const std::string extractText = extractOn ? field(5) : std::string();
    const std::string excludeText = excludeOn ? field(7) : std::string();
    const bool extractRegEx = rt::Val(field(8)) == 1;
    const bool excludeRegEx = rt::Val(field(9)) == 1;
    const bool orCombination = intValue(field(10)) != 0;

    bool E = false, X = false, I = false, O = false;
    if (mode != 2) {
        for (const auto& suffix : suffixes) {
            if (rt::EndsWithCI(url, suffix)) {
                E = mode == 0;
                X = mode == 1;
                break;
            }
            rt::yieldToLoop();
        }
    }
    if (extractOn) {
        for (const auto& alternative : rt::SplitFieldsB(extractText, ",")) {
            if (termHits(alternative, url)) {
                I = true;
                break;
            }
            rt::yieldToLoop();
        }
    }
    if (excludeOn) {
        for (const auto& alternative : rt::SplitFieldsB(excludeText, ",")) {
            if (termHits(alternative, url))
                O = true;
            rt::yieldToLoop();
        }
    }
    // With both switches on only the extract side is a pattern: the exclude
    // text keeps its plain result.
    if (extractRegEx) {
        if (extractOn)
            I = MP_RegEX(url, extractText);
    } else if (excludeRegEx && excludeOn) {
        O = MP_RegEX(url, excludeText);
    }
    return decide(mode, orCombination, extractOn, excludeOn, E, X, I, O) ? url : std::string();
}

std::string MG_FilterStart(const std::string& url, bool linkFlag) {
    prefa* pref = myglobal::Pref;
    if (!pref) {
        LogModule::MG_ErrorLogPrint("URL Filter    Error<MG_FilterStart>");
        return "";
    }
    const auto& choice = linkFlag ? pref->FilterLink : pref->FilterPickUp;
    if (choice[0] != 1)
        return url;
    const std::string& quick = linkFlag ? p_QuickLinkFilter : p_QuickFilter;
    if (quick.empty())
        return MG_Filtering(url, choice[1]);
    const int last = static_cast<int>(p_FilterSet.size()) - 1;
    return MG_Filtering(url, linkFlag ? last - 1 : last);
}

} // namespace FilterModule
