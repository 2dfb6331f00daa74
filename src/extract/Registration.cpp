#include "extract/Registration.h"

#include "base/myglobal.h"
#include "common/myNTFCF.h"
#include "extract/LinkStore.h"
#include "runtime/Thread.h"
#include "settings/prefa.h"

#include <stdexcept>

using myglobal::Pref;

namespace Registration {

std::string Referer(const std::string& entry, const rt::URLDictionary& links) {
    if (!Pref || Pref->RefererSet != 1 || !links.HasKey(entry))
        return {};
    return myNTFCF::MG_nthField(links.Value(entry), URLALL::kOriginSeparator, 1);
}

namespace {

TourokuWindow* target(TourokuWindows& kind, double label) {
    if (TourokuWindow* w = kind.StartupWindow())
        if (w->QueueRows() == 0)
            return w;
    const int count = kind.RegistryCount();
    for (int i = 0; i < count; ++i) {
        TourokuWindow* w = kind.RegistryAt(i);
        if (w && w->Label() == label)
            return w;
    }
    int entry = kind.RegistryCount();
    for (int i = 0; i < kind.RegistryCount(); ++i)
        if (!kind.RegistryAt(i)) {
            entry = i;
            break;
        }
    bool& first = kind.FirstOpenFlag();
    const bool firstSetup = !first;
    first = true;
    return kind.Create(label, firstSetup, entry);
}

} // namespace

TourokuWindow* MP_DLURLTouroku(std::vector<std::string>& pending,
                               std::vector<std::string>& pending2, const rt::URLDictionary& links,
                               double label, bool commandKey, TourokuWindows& single,
                               TourokuWindows& multi) {
    pending2.insert(pending2.end(), pending.begin(), pending.end());
    pending.clear();
    // The entries are taken now: nothing that runs during the yields below
    // (a second request, a deletion of the list) changes what this
    // registration hands over, and nothing is left for the next one.
    const std::vector<std::string> entries = std::move(pending2);
    pending2.clear();
    const bool singleKind = (Pref && Pref->DLlistAddWindow != 0) != commandKey;
    TourokuWindows& kind = singleKind ? single : multi;
    TourokuWindow* w = target(kind, label);
    if (!w)
        throw std::runtime_error("no download window");
    // A target that closes meanwhile refuses the next call, which ends the
    // registration.
    for (const std::string& entry : entries) {
        w->ReadDownloadList(entry, Referer(entry, links));
        if (EntryHandedOver)
            EntryHandedOver();
        rt::yieldToLoop();
    }
    w->Show();
    if (Pref && Pref->AutoDL == 1 && !w->DownloadStarted())
        w->AutoStart();
    return w;
}

} // namespace Registration
