#include "runtime/Dictionary.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace {

std::vector<std::string> keysByIndex(const rt::Dictionary& d) {
    std::vector<std::string> out;
    for (std::int64_t i = 0; i < d.Count(); ++i)
        out.push_back(d.Key(i));
    return out;
}

TEST(Dictionary, KeysIgnoreAsciiCaseOnly) {
    rt::Dictionary d;
    d["Content-Type"] = "text/html";
    EXPECT_TRUE(d.HasKey("content-type"));
    EXPECT_EQ(d.Value("CONTENT-TYPE"), "text/html");
    d.SetValue("content-TYPE", "image/png");
    EXPECT_EQ(d.Count(), 1);
    EXPECT_EQ(d.Key(0), "Content-Type"); // the first spelling stays
    EXPECT_EQ(d.Item(0), "image/png");
    d["Ä"] = "upper";
    d["ä"] = "lower";
    EXPECT_EQ(d.Count(), 3);
    EXPECT_EQ(d.Value("Ä"), "upper");
    // Keys that differ only in the bit that folds letters are not letters.
    d["["] = "bracket";
    EXPECT_FALSE(d.HasKey("{"));
}

TEST(Dictionary, AbsentKeysGiveDefaultsWithoutBeingAdded) {
    rt::Dictionary d;
    d["a"] = "1";
    EXPECT_EQ(d.Value("missing"), "");
    EXPECT_EQ(d.Value("missing", "fallback"), "fallback");
    EXPECT_EQ(d.Value("A", "fallback"), "1");
    EXPECT_FALSE(d.HasKey("missing"));
    EXPECT_FALSE(d.Remove("missing"));
    EXPECT_EQ(d.Count(), 1);
    EXPECT_EQ(d.Key(-1), "");
    EXPECT_EQ(d.Key(1), "");
    EXPECT_EQ(d.Item(1), "");

    rt::BasicDictionary<int> counts;
    counts["x"] += 2;
    counts["X"] += 3;
    EXPECT_EQ(counts.Value("x"), 5);
    EXPECT_EQ(counts.Value("y"), 0);
}

TEST(Dictionary, RemovalKeepsTheOrderOfTheRest) {
    rt::Dictionary d;
    for (int i = 0; i < 10; ++i)
        d["k" + std::to_string(i)] = "v" + std::to_string(i);
    EXPECT_TRUE(d.Remove("K3"));
    EXPECT_TRUE(d.Remove("k7"));
    d["k10"] = "v10";
    d["k3"] = "again";
    const std::vector<std::string> want = {"k0", "k1", "k2", "k4",  "k5",
                                           "k6", "k8", "k9", "k10", "k3"};
    EXPECT_EQ(d.Keys(), want);
    EXPECT_EQ(keysByIndex(d), want);
    EXPECT_EQ(d.Item(3), "v4");
    EXPECT_EQ(d.Values().back(), "again");
    d.Clear();
    EXPECT_EQ(d.Count(), 0);
    EXPECT_TRUE(d.Keys().empty());
    d["after"] = "clear";
    EXPECT_EQ(d.Key(0), "after");
}

// The loops the program writes: removing while walking by index, from the
// end and from the front.
TEST(Dictionary, RemovingWhileIndexing) {
    rt::Dictionary back, front;
    for (int i = 0; i < 200; ++i) {
        back[std::to_string(i)] = "x";
        front[std::to_string(i)] = "x";
    }
    for (std::int64_t i = back.Count() - 1; i >= 0; --i) {
        if (std::stoi(back.Key(i)) % 3 != 0) {
            ASSERT_TRUE(back.Remove(back.Key(i))) << i;
        }
    }
    for (std::int64_t i = 0; i < front.Count();) {
        if (std::stoi(front.Key(i)) % 3 != 0) {
            // A failed removal would leave this loop spinning on one index.
            ASSERT_TRUE(front.Remove(front.Key(i))) << i;
        } else {
            ++i;
        }
    }
    std::vector<std::string> want;
    for (int i = 0; i < 200; i += 3)
        want.push_back(std::to_string(i));
    EXPECT_EQ(keysByIndex(back), want);
    EXPECT_EQ(keysByIndex(front), want);
}

// Random adds, updates and removals against a plain list: the order by
// index and every lookup must match, through the compactions that removals
// set off.
TEST(Dictionary, MatchesASimpleListUnderRandomChanges) {
    rt::Dictionary d;
    std::vector<std::pair<std::string, std::string>> model;
    auto find = [&](const std::string& key) {
        return std::find_if(model.begin(), model.end(), [&](const auto& e) {
            return e.first.size() == key.size() &&
                   std::equal(e.first.begin(), e.first.end(), key.begin(), [](char a, char b) {
                       return std::tolower(static_cast<unsigned char>(a)) ==
                              std::tolower(static_cast<unsigned char>(b));
                   });
        });
    };
    std::mt19937 rng(12345);
    for (int step = 0; step < 5000; ++step) {
        std::string key = "Key" + std::to_string(rng() % 300);
        if (rng() % 2)
            std::transform(key.begin(), key.end(), key.begin(), ::toupper);
        const std::string value = std::to_string(step);
        if (rng() % 5 < 3) {
            d[key] = value;
            auto it = find(key);
            if (it == model.end())
                model.emplace_back(key, value);
            else
                it->second = value;
        } else {
            auto it = find(key);
            EXPECT_EQ(d.Remove(key), it != model.end());
            if (it != model.end())
                model.erase(it);
        }
        ASSERT_EQ(d.Count(), static_cast<std::int64_t>(model.size())) << step;
        if (!model.empty()) {
            const std::size_t i = rng() % model.size();
            ASSERT_EQ(d.Key(static_cast<std::int64_t>(i)), model[i].first) << step;
            ASSERT_EQ(d.Item(static_cast<std::int64_t>(i)), model[i].second) << step;
        }
    }
    std::vector<std::string> keys;
    for (const auto& e : model) {
        keys.push_back(e.first);
        EXPECT_EQ(d.Value(e.first), e.second);
    }
    EXPECT_EQ(d.Keys(), keys);
}

TEST(Dictionary, AValueReferenceSurvivesLaterAdditions) {
    rt::Dictionary d;
    d["first"] = "kept";
    const std::string& v = d.Value("first");
    for (int i = 0; i < 1000; ++i)
        d[std::to_string(i)] = d["first"];
    EXPECT_EQ(v, "kept");
    EXPECT_EQ(d.Value("999"), "kept");
}

} // namespace
