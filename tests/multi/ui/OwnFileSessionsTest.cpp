#include "support/ui/SessionWindows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Randomized sessions of the multi-download window: items whose file names
// collide, answers of every kind, same-name policies per item and per
// window, stops, starts, retries, restarts and at times a second window on
// the same folder (SessionPlan draws them from the seed; SessionChecks holds
// what must be true after each). The seeds below run in every test run;
// BM_SESSION_RUNS=n adds n seeds drawn at random, BM_SESSION_SEED=s runs
// seed s alone. They were chosen for the paths they take: a slow item timed
// out while others of its name come and go before its retry (18); items of
// one name one after the other under the resuming policy, either engine
// (10, 9); a stopped download and then another of its name under the
// replacing policy, either engine (44, 93); items stopped or closed half way
// under the numbering policy and started again (43, 52); a second window on
// the same folder (2); a failure under the replacing policy after another
// item of its name completed (16).
const std::vector<std::uint64_t> kSeeds = {18, 10, 9, 44, 93, 43, 52, 2, 16};

class MultiOwnFileSessions : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(MultiOwnFileSessions, LeaveEveryItemItsOwnWholeFile) {
    bm::test::RunSessionTest(GetParam(), bm::test::SessionKind::Multi,
                             "ctest --test-dir build -R multi.ui.OwnFileSessionsTest "
                             "--output-on-failure");
}

INSTANTIATE_TEST_SUITE_P(Sessions, MultiOwnFileSessions,
                         ::testing::ValuesIn(bm::test::SessionSeeds(kSeeds)),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

// The same paths where the folder keeps no attributes: the notes live in
// the program's store, and at every restart the store is taken away and
// brought back (as with the memory stick it is on) while the program notes
// a file elsewhere.
const std::vector<std::uint64_t> kStoreSeeds = {10, 44, 43, 52, 2};

class MultiOwnFileSessionsInTheStore
    : public ::testing::TestWithParam<bm::test::StoreSession> {};

TEST_P(MultiOwnFileSessionsInTheStore, LeaveEveryItemItsOwnWholeFile) {
    bm::test::RunSessionTest(std::get<0>(GetParam()), bm::test::SessionKind::Multi,
                             "ctest --test-dir build -R multi.ui.OwnFileSessionsTest "
                             "--output-on-failure",
                             std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Sessions, MultiOwnFileSessionsInTheStore, bm::test::StoreSessions(kStoreSeeds),
                         bm::test::StoreSessionName);

// The same over the kind of folder each seed draws (its own, a FUSE share without attributes, one
// that loses them on a rename, or two views of one share, each restart saving through the other,
// the second with whole seconds), with the user renaming a stopped part to another item's name and
// the notes store deleted while a download is held, as the seed says. BM_SESSION_RUNS and
// BM_SESSION_SEED as above. They were chosen for the paths they take: a part renamed to a numbered
// name over two views of a share (66); a part renamed to another item's own name, with curl (170);
// a restart that saves through the view with whole seconds after the store was deleted (166); a
// part renamed and the store deleted on a share without attributes (155; 38 with both engines); a
// part renamed where a rename loses the attributes (61); a part renamed to the numbered name a
// failed item had begun there before (97).
const std::vector<std::uint64_t> kDrawnFolderSeeds = {66, 170, 166, 155, 61, 38, 97};

class MultiOwnFileSessionsOnDrawnFolders : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(MultiOwnFileSessionsOnDrawnFolders, LeaveEveryItemItsOwnWholeFile) {
    bm::test::RunSessionTest(GetParam(), bm::test::SessionKind::Multi,
                             "ctest --test-dir build -R multi.ui.OwnFileSessionsTest "
                             "--output-on-failure",
                             bm::test::SessionNotes::FolderFromSeed);
}

INSTANTIATE_TEST_SUITE_P(Sessions, MultiOwnFileSessionsOnDrawnFolders,
                         ::testing::ValuesIn(bm::test::SessionSeeds(kDrawnFolderSeeds)),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

} // namespace
