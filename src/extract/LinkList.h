#pragma once
#include <functional>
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

// Either variant that fails on the way (an exception) says so in the message
// box "Error<MG_linklist>" (myglobal::MG_MsgBox) and returns, the list as far
// as it had got; nothing goes to the error log.

// Runs before each link a step looks at; tests make a step fail there.
// Installing an empty function removes it; the one installed before is
// returned.
std::function<void()> SetLinkStepProbe(std::function<void()> probe);

} // namespace URLALL
