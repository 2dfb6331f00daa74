#include "support/ui/SessionWindows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Randomized sessions of a multi-download window and a single-download
// window at once on one folder, their items' file names colliding across
// the two (SessionPlan draws them from the seed; SessionChecks holds what
// must be true after each). The seeds below run in every test run;
// BM_SESSION_RUNS=n adds n seeds drawn at random, BM_SESSION_SEED=s runs
// seed s alone. They were chosen for the paths they take: a file one window
// finished while the other writes its name (1), a user's file where both
// windows write (3), a single-download item whose name the other window
// holds (10), stops and restarts over names the other window writes (13,
// 7).
const std::vector<std::uint64_t> kSeeds = {1, 3, 10, 13, 7};

class TwoWindowOwnFileSessions : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(TwoWindowOwnFileSessions, LeaveEveryItemItsOwnWholeFile) {
    bm::test::RunSessionTest(GetParam(), bm::test::SessionKind::Both,
                             "ctest --test-dir build -R app.ui.TwoWindowSessionsTest "
                             "--output-on-failure");
}

INSTANTIATE_TEST_SUITE_P(Sessions, TwoWindowOwnFileSessions,
                         ::testing::ValuesIn(bm::test::SessionSeeds(kSeeds)),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

// The same over the kind of folder each seed draws (its own, a FUSE share without attributes, one
// that loses them on a rename, or two views of one share, each restart saving through the other,
// the second with whole seconds), with the user renaming a stopped part to another item's name and
// the notes store deleted while a download is held, as the seed says. BM_SESSION_RUNS and
// BM_SESSION_SEED as above. They were chosen for the paths they take: a part renamed over two
// views of a share, both engines (5); the store deleted where a rename loses the attributes, both
// engines (58); a restart through the other view after the store was deleted (46); a part renamed
// to another item's own name and the store deleted on a share without attributes (19); a part
// renamed where a rename loses the attributes (4).
const std::vector<std::uint64_t> kDrawnFolderSeeds = {5, 58, 46, 19, 4};

class TwoWindowOwnFileSessionsOnDrawnFolders : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(TwoWindowOwnFileSessionsOnDrawnFolders, LeaveEveryItemItsOwnWholeFile) {
    bm::test::RunSessionTest(GetParam(), bm::test::SessionKind::Both,
                             "ctest --test-dir build -R app.ui.TwoWindowSessionsTest "
                             "--output-on-failure",
                             bm::test::SessionNotes::FolderFromSeed);
}

INSTANTIATE_TEST_SUITE_P(Sessions, TwoWindowOwnFileSessionsOnDrawnFolders,
                         ::testing::ValuesIn(bm::test::SessionSeeds(kDrawnFolderSeeds)),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

} // namespace
