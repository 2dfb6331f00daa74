/*
 * Cleans up the links gathered from one page, working directly on the caller's vector. Both public
 * functions first drop duplicates, then, if the settings ask for it, links on another host; the
 * crawler's variant ends by dropping links the store already holds. Removing duplicates first
 * spares the later filters from testing the same link twice. An exception in a step skips the
 * remaining ones and ends in a message box.
 */
#include "extract/LinkList.h"

#include "base/myglobal.h"
#include "common/MessageBox.h"
#include "extract/ExtractRun.h"
#include "extract/LinkStore.h"
#include "extract/URLPath.h"
#include "runtime/Dictionary.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "settings/prefa.h"

#include <stdexcept>
#include <utility>

namespace URLALL {

namespace {

std::function<void()>& stepProbe() {
    static std::function<void()> probe;
    return probe;
}

void probeStep() {
    if (stepProbe())
        stepProbe()();
}

void reportFailure() {
    myglobal::MG_MsgBox("Error<MG_linklist>");
}

// Each link once, in the order of its first appearance (the Dictionary keeps
// insertion order and compares keys as the link dictionaries do: paths byte
// for byte).
void keepOneOfEach(std::vector<std::string>& list) {
    rt::BasicDictionary<char, rt::URLKeyHash, rt::URLKeyEqual> seen;
    std::vector<std::string> kept;
    kept.reserve(list.size());
    for (std::string& link : list) {
        probeStep();
        // The link is looked up and entered as a key before it is moved into kept, since its text
        // can't be relied on after the move.
        if (!seen.HasKey(link)) {
            seen[link] = 0;
            kept.push_back(std::move(link));
        }
        rt::yieldToLoop();
    }
    list = std::move(kept);
}

// Removes, in one pass, the links for which drop holds, keeping the order of
// the others. Once stopWhen holds, the rest is kept unexamined.
template <typename Drop, typename Stop>
void removeWhere(std::vector<std::string>& list, Drop drop, Stop stopWhen) {
    // out is the next slot to fill and never passes i, so no unread link is overwritten. With a,
    // b, c, d, e, where b is dropped and the stop comes before d, c moves to slot 1, d and e
    // follow unexamined, and the size becomes 4.
    std::size_t out = 0;
    std::size_t i = 0;
    for (; i < list.size(); ++i) {
        if (stopWhen())
            break;
        if (!drop(list[i])) {
            if (out != i)
                list[out] = std::move(list[i]);
            ++out;
        }
        rt::yieldToLoop();
    }
    for (; i < list.size(); ++i, ++out)
        if (out != i)
            list[out] = std::move(list[i]);
    list.resize(out);
}

// Without loaded settings (Pref null) the host filter stays off.
bool sameHostWanted() {
    return myglobal::Pref && myglobal::Pref->SameHostCheck == 0;
}

} // namespace

void mesog_linklist(std::vector<std::string>& list, ExtractRun& run, const LinkStore& store) {
    try {
        keepOneOfEach(list);
        if (sameHostWanted()) {
            removeWhere(
                list,
                [&](const std::string& link) {
                    return !rt::EqualsCI(MG_Domain(link), store.g_Domain) ||
                           rt::EqualsCI(link, store.g_host);
                },
                [&] { return !run.Running(); });
        }
        // The stop condition is constantly false, so this pass covers the whole list even after
        // the run has stopped.
        removeWhere(
            list, [&](const std::string& link) { return store.g_zenlink.HasKey(link); },
            [] { return false; });
    } catch (const std::exception&) {
        reportFailure();
    }
}

void MG_linklist(std::vector<std::string>& list, const std::string& pageHost, ExtractRun& run) {
    try {
        keepOneOfEach(list);
        if (sameHostWanted()) {
            removeWhere(
                list,
                [&](const std::string& link) { return !rt::EqualsCI(MG_Domain(link), pageHost); },
                [&] { return !run.Running(); });
        }
    } catch (const std::exception&) {
        reportFailure();
    }
}

std::function<void()> SetLinkStepProbe(std::function<void()> probe) {
    return std::exchange(stepProbe(), std::move(probe));
}

} // namespace URLALL
