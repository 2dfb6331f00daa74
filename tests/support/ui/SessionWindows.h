#pragma once
#include "support/SessionDriver.h"

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

// The download windows as a session drives them (SessionWindow), and one
// whole session of a seed run in process: the session's own home, settings,
// folder and server, its windows, the run and its checks, reported as test
// failures with the seed, the plan, what the session did and the command
// that replays it.
namespace bm::test {

// A multi-download window with the plan's settings, saving into `folder`.
std::unique_ptr<SessionWindow> NewMultiSessionWindow(const SessionWindowPlan& plan,
                                                     const std::string& folder);
// A single-download window; its settings are the program's (one set for
// every such window), which this sets from the plan.
std::unique_ptr<SessionWindow> NewSingleSessionWindow(const SessionWindowPlan& plan,
                                                      const std::string& folder);

// Where the session's folder keeps the files' notes: in their extended
// attributes; in the program's store, as where the file system keeps none;
// or there, with the store taken away and brought back at every restart.
// Or the folder is of the kind the plan drew from its seed, and the plan's
// events over it (a stopped part renamed, the store deleted) take place.
enum class SessionNotes { Attributes, Store, StoreAwayAndBack, FolderFromSeed };

// Runs the session of `seed`; `replay` names the ctest entry that runs it
// again (BM_SESSION_SEED=<seed> before it).
void RunSessionTest(std::uint64_t seed, SessionKind kind, const std::string& replay,
                    SessionNotes notes = SessionNotes::Attributes);

// The seeds of a table of sessions run with the notes in the store, each
// in both of the store's modes, and a row's name ("Seed<n>Store",
// "Seed<n>StoreAwayAndBack").
using StoreSession = std::tuple<std::uint64_t, SessionNotes>;
inline auto StoreSessions(const std::vector<std::uint64_t>& fixed) {
    return ::testing::Combine(::testing::ValuesIn(SessionSeeds(fixed)),
                              ::testing::Values(SessionNotes::Store,
                                                SessionNotes::StoreAwayAndBack));
}
inline std::string StoreSessionName(const ::testing::TestParamInfo<StoreSession>& info) {
    return "Seed" + std::to_string(std::get<0>(info.param)) +
           (std::get<1>(info.param) == SessionNotes::Store ? "Store" : "StoreAwayAndBack");
}

} // namespace bm::test
