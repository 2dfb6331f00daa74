#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace rt {

// Hash and equality of keys that ignore the case of ASCII letters, as the
// class library's Dictionary compared its string keys; every other byte
// compares exactly.
struct CaseBlindHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        std::uint64_t h = 14695981039346656037ULL; // FNV-1a
        for (unsigned char c : s) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<unsigned char>(c + 32);
            h = (h ^ c) * 1099511628211ULL;
        }
        return static_cast<std::size_t>(h);
    }
};
struct CaseBlindEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            unsigned char x = static_cast<unsigned char>(a[i]);
            unsigned char y = static_cast<unsigned char>(b[i]);
            if (x != y && ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z'))
                return false;
        }
        return true;
    }
};

// Keys that are URLs: the scheme and the host (the text up to the first "/"
// after "://", or the whole key when it has no "://") compare without ASCII
// letter case, the rest (path, query) byte for byte, so "/A.jpg" and "/a.jpg"
// on one server are two keys.
struct URLKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept;
};
struct URLKeyEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
};
// Where the case-blind part of a URL key ends.
inline std::size_t URLKeyFoldEnd(std::string_view s) noexcept {
    const std::size_t scheme = s.find("://");
    if (scheme == std::string_view::npos)
        return s.size();
    const std::size_t slash = s.find('/', scheme + 3);
    return slash == std::string_view::npos ? s.size() : slash;
}
inline std::size_t URLKeyHash::operator()(std::string_view s) const noexcept {
    const std::size_t fold = URLKeyFoldEnd(s);
    std::uint64_t h = 14695981039346656037ULL;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (i < fold && c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c + 32);
        h = (h ^ c) * 1099511628211ULL;
    }
    return static_cast<std::size_t>(h);
}
inline bool URLKeyEqual::operator()(std::string_view a, std::string_view b) const noexcept {
    const std::size_t fold = URLKeyFoldEnd(a);
    if (a.size() != b.size() || fold != URLKeyFoldEnd(b))
        return false;
    return CaseBlindEqual{}(a.substr(0, fold), b.substr(0, fold)) &&
           a.substr(fold) == b.substr(fold);
}

// The class library's Dictionary: string keys compared without ASCII case,
// entries kept in insertion order. Key(i) and Item(i) count from 0 over the
// present entries; removing a key keeps the order of the others, and setting
// an existing key keeps its place and the spelling it was first stored with.
//
// Lookups are O(1) on average. Key(i) is O(1) for every i below the first
// removed place and O(log n) past it, so loops that index the entries while
// removing some stay fast; removed places are compacted away once they
// outnumber the present entries.
//
// An index out of range gives an empty key and a default value rather than
// failing.
template <typename V = std::string, typename Hash = CaseBlindHash, typename Eq = CaseBlindEqual>
class BasicDictionary {
public:
    BasicDictionary() = default;

    std::int64_t Count() const { return static_cast<std::int64_t>(index_.size()); }
    bool HasKey(std::string_view key) const { return index_.find(key) != index_.end(); }

    // The value of key; a default value when key is absent. References to
    // values stay valid while entries are added (`d["a"] = d["b"]` is safe)
    // and until a Remove or Clear.
    const V& Value(std::string_view key) const {
        const auto it = index_.find(key);
        return it == index_.end() ? empty() : slots_[it->second].value;
    }
    V Value(std::string_view key, const V& defaultValue) const {
        const auto it = index_.find(key);
        return it == index_.end() ? defaultValue : slots_[it->second].value;
    }
    void SetValue(std::string_view key, V value) { (*this)[key] = std::move(value); }
    // The value of key for assignment (`d["Host"] = v;`); an absent key is
    // added with a default value first, as with std::map.
    V& operator[](std::string_view key) {
        const auto it = index_.find(key);
        if (it != index_.end())
            return slots_[it->second].value;
        append(key);
        return slots_.back().value;
    }

    // Removes key; returns whether it was present.
    bool Remove(std::string_view key) {
        const auto it = index_.find(key);
        if (it == index_.end())
            return false;
        const std::size_t slot = it->second;
        index_.erase(it);
        slots_[slot].live = false;
        slots_[slot].key = std::string();
        slots_[slot].value = V();
        fenwickAdd(slot, -1);
        if (slot < firstHole_)
            firstHole_ = slot;
        if (slots_.size() - index_.size() > index_.size() + 16)
            compact();
        return true;
    }

    void Clear() {
        index_.clear();
        slots_.clear();
        tree_.clear();
        firstHole_ = kNoHole;
    }

    const std::string& Key(std::int64_t i) const {
        const std::size_t slot = slotOf(i);
        return slot == kNoHole ? emptyKey() : slots_[slot].key;
    }
    const V& Item(std::int64_t i) const {
        const std::size_t slot = slotOf(i);
        return slot == kNoHole ? empty() : slots_[slot].value;
    }

    std::vector<std::string> Keys() const {
        std::vector<std::string> out;
        out.reserve(index_.size());
        for (const Slot& s : slots_)
            if (s.live)
                out.push_back(s.key);
        return out;
    }
    std::vector<V> Values() const {
        std::vector<V> out;
        out.reserve(index_.size());
        for (const Slot& s : slots_)
            if (s.live)
                out.push_back(s.value);
        return out;
    }

private:
    static constexpr std::size_t kNoHole = static_cast<std::size_t>(-1);

    struct Slot {
        std::string key;
        V value{};
        bool live = true;
    };

    static const V& empty() {
        static const V v{};
        return v;
    }
    static const std::string& emptyKey() {
        static const std::string s;
        return s;
    }

    void append(std::string_view key) {
        slots_.push_back(Slot{std::string(key), V(), true});
        const std::size_t slot = slots_.size() - 1;
        index_.emplace(slots_.back().key, slot);
        // Fenwick node k (1-based) sums the places (k - lowbit(k), k]: the
        // new place plus the present ones in the rest of its range.
        const std::size_t k = slot + 1;
        const std::size_t low = k & (~k + 1);
        tree_.push_back(1 + prefix(k - 1) - prefix(k - low));
    }

    // Present entries among places [0, k).
    std::int64_t prefix(std::size_t k) const {
        std::int64_t sum = 0;
        for (; k > 0; k &= k - 1)
            sum += tree_[k - 1];
        return sum;
    }

    void fenwickAdd(std::size_t slot, std::int64_t delta) {
        for (std::size_t k = slot + 1; k <= tree_.size(); k += k & (~k + 1))
            tree_[k - 1] += delta;
    }

    // The place of the i-th present entry, kNoHole when out of range.
    std::size_t slotOf(std::int64_t i) const {
        if (i < 0 || i >= Count())
            return kNoHole;
        const auto n = static_cast<std::size_t>(i);
        if (n < firstHole_)
            return n;
        // Descend the Fenwick tree to the place where the count of present
        // entries reaches i + 1.
        std::size_t pos = 0;
        std::int64_t remaining = i + 1;
        std::size_t step = 1;
        while (step * 2 <= tree_.size())
            step *= 2;
        for (; step > 0; step /= 2) {
            if (pos + step <= tree_.size() && tree_[pos + step - 1] < remaining) {
                pos += step;
                remaining -= tree_[pos - 1];
            }
        }
        return pos;
    }

    void compact() {
        std::deque<Slot> kept;
        for (Slot& s : slots_)
            if (s.live)
                kept.push_back(std::move(s));
        slots_ = std::move(kept);
        tree_.assign(slots_.size(), 0);
        for (std::size_t k = 1; k <= tree_.size(); ++k) {
            tree_[k - 1] += 1;
            const std::size_t parent = k + (k & (~k + 1));
            if (parent <= tree_.size())
                tree_[parent - 1] += tree_[k - 1];
        }
        for (std::size_t slot = 0; slot < slots_.size(); ++slot)
            index_.find(slots_[slot].key)->second = slot;
        firstHole_ = kNoHole;
    }

    std::deque<Slot> slots_;
    std::vector<std::int64_t> tree_;
    std::unordered_map<std::string, std::size_t, Hash, Eq> index_;
    std::size_t firstHole_ = kNoHole;
};

using Dictionary = BasicDictionary<std::string>;
// A dictionary of URLs (see URLKeyEqual).
using URLDictionary = BasicDictionary<std::string, URLKeyHash, URLKeyEqual>;

} // namespace rt
