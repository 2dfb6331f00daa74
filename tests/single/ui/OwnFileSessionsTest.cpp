#include "support/ui/SessionWindows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Randomized sessions of the single-download window: items whose file names
// collide, answers of every kind, big files split into five segments, same-
// name policies per item and in the settings, stops, starts, retries and
// restarts (SessionPlan draws them from the seed; SessionChecks holds what
// must be true after each). The seeds below run in every test run;
// BM_SESSION_RUNS=n adds n seeds drawn at random, BM_SESSION_SEED=s runs
// seed s alone. They were chosen for the paths they take: items closed or
// stopped half way under the numbering policy and started again (4, 54);
// split downloads of one name under the resuming policy, either engine, one
// of them stopped half way (48, 13, 26, 57); a redirect to a name another
// item writes (22); one connection under the replacing policy with curl (9).
const std::vector<std::uint64_t> kSeeds = {4, 54, 48, 13, 26, 57, 22, 9};

class SingleOwnFileSessions : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(SingleOwnFileSessions, LeaveEveryItemItsOwnWholeFile) {
    bm::test::RunSessionTest(GetParam(), bm::test::SessionKind::Single,
                             "ctest --test-dir build -R single.ui.OwnFileSessionsTest "
                             "--output-on-failure");
}

INSTANTIATE_TEST_SUITE_P(Sessions, SingleOwnFileSessions,
                         ::testing::ValuesIn(bm::test::SessionSeeds(kSeeds)),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

// The same paths where the folder keeps no attributes: the notes live in
// the program's store, and at every restart the store is taken away and
// brought back (as with the memory stick it is on) while the program notes
// a file elsewhere.
const std::vector<std::uint64_t> kStoreSeeds = {4, 54, 48, 13, 22};

class SingleOwnFileSessionsInTheStore : public ::testing::TestWithParam<bm::test::StoreSession> {};

TEST_P(SingleOwnFileSessionsInTheStore, LeaveEveryItemItsOwnWholeFile) {
    bm::test::RunSessionTest(std::get<0>(GetParam()), bm::test::SessionKind::Single,
                             "ctest --test-dir build -R single.ui.OwnFileSessionsTest "
                             "--output-on-failure",
                             std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Sessions, SingleOwnFileSessionsInTheStore,
                         bm::test::StoreSessions(kStoreSeeds), bm::test::StoreSessionName);

// Two single-download windows on one folder from the start, both splitting
// big files of two names between them, so that one window's split item may
// join and remove its segment folder while the other's segments of that
// name are written beside it. BM_SESSION_RUNS and BM_SESSION_SEED as above.
// Besides the first few, seeds chosen for the paths they take: a split whose
// segments took a numbered folder beside the other window's, stopped, and
// started again once the other's file took the name (172), and the same
// stopped once more before it could finish (151).
const std::vector<std::uint64_t> kTwoWindowSeeds = {1, 2, 3, 4, 5, 172, 151};

class TwoSingleOwnFileSessions : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(TwoSingleOwnFileSessions, LeaveEveryItemItsOwnWholeFile) {
    bm::test::RunSessionTest(GetParam(), bm::test::SessionKind::TwoSingle,
                             "ctest --test-dir build -R single.ui.OwnFileSessionsTest "
                             "--output-on-failure");
}

INSTANTIATE_TEST_SUITE_P(Sessions, TwoSingleOwnFileSessions,
                         ::testing::ValuesIn(bm::test::SessionSeeds(kTwoWindowSeeds)),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

// The same over the kind of folder each seed draws (its own, a FUSE share without attributes, one
// that loses them on a rename, or two views of one share, each restart saving through the other,
// the second with whole seconds), with the user renaming a stopped part to another item's name and
// the notes store deleted while a download is held, as the seed says. BM_SESSION_RUNS and
// BM_SESSION_SEED as above. They were chosen for the paths they take: a part renamed to another
// item's own name and the store deleted, restarted through the other view (15); the same on a
// share without attributes, with curl (45) and with the socket (48); a part renamed where a rename
// loses the attributes, with curl (191) and with the socket, the store deleted too (160); a
// restart through the other view after the store was deleted (20).
const std::vector<std::uint64_t> kDrawnFolderSeeds = {15, 45, 191, 160, 20, 48};

class SingleOwnFileSessionsOnDrawnFolders : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(SingleOwnFileSessionsOnDrawnFolders, LeaveEveryItemItsOwnWholeFile) {
    bm::test::RunSessionTest(GetParam(), bm::test::SessionKind::Single,
                             "ctest --test-dir build -R single.ui.OwnFileSessionsTest "
                             "--output-on-failure",
                             bm::test::SessionNotes::FolderFromSeed);
}

INSTANTIATE_TEST_SUITE_P(Sessions, SingleOwnFileSessionsOnDrawnFolders,
                         ::testing::ValuesIn(bm::test::SessionSeeds(kDrawnFolderSeeds)),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

// The same over the kind of folder each seed draws (its own, a FUSE share without attributes, one
// that loses them on a rename, or two views of one share, each restart saving through the other,
// the second with whole seconds), with the user renaming a stopped part to another item's name and
// the notes store deleted while a download is held, as the seed says. BM_SESSION_RUNS and
// BM_SESSION_SEED as above. They were chosen for the paths they take: a part renamed to another
// item's own name where a rename loses the attributes (105, 166); restarts through the other view
// (51; 120 after the store was deleted); the store deleted on a share without attributes (114); a
// part renamed to another item's own name there, with curl (116).
const std::vector<std::uint64_t> kTwoWindowDrawnFolderSeeds = {105, 51, 166, 114, 116, 120};

class TwoSingleOwnFileSessionsOnDrawnFolders : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(TwoSingleOwnFileSessionsOnDrawnFolders, LeaveEveryItemItsOwnWholeFile) {
    bm::test::RunSessionTest(GetParam(), bm::test::SessionKind::TwoSingle,
                             "ctest --test-dir build -R single.ui.OwnFileSessionsTest "
                             "--output-on-failure",
                             bm::test::SessionNotes::FolderFromSeed);
}

INSTANTIATE_TEST_SUITE_P(Sessions, TwoSingleOwnFileSessionsOnDrawnFolders,
                         ::testing::ValuesIn(bm::test::SessionSeeds(kTwoWindowDrawnFolderSeeds)),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

} // namespace
