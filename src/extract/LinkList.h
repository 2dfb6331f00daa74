#pragma once
#include <string>
#include <vector>

namespace URLALL {

class ExtractRun;
class LinkStore;

// Reworks the links gathered from one page in place: each link stays once,
// in the order of its first appearance, and, by the settings, links that
// lead off the host are removed. The same-host filter ends early when run is
// stopped; the rest always runs to its end.

// The crawler's variant. With Pref.SameHostCheck 0 it removes every link
// whose host (MG_Domain) differs from store.g_Domain (ASCII case ignored) and
// every link equal to store.g_host; last it removes the links that
// store.g_zenlink already holds.
void mesog_linklist(std::vector<std::string>& list, ExtractRun& run, const LinkStore& store);

// The link import's variant. With Pref.SameHostCheck 0 it removes every link
// whose host (MG_Domain) differs from pageHost, the host of the page the
// links were found on.
void MG_linklist(std::vector<std::string>& list, const std::string& pageHost, ExtractRun& run);

} // namespace URLALL
