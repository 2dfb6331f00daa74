#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace bm::test {

// Content of test files: a pseudo-random byte stream fixed by its seed, so a
// served file, a download of it and any byte range of it can be made again
// anywhere without keeping a copy. testBytes(n, seed, offset) are the stream's
// bytes [offset, offset + n): a prefix of a longer stream equals the shorter
// one, and a range equals the same bytes of the whole.
std::string testBytes(std::size_t size, std::uint64_t seed = 1, std::uint64_t offset = 0);

// Writes testBytes(size, seed) as folder/name (folders on the way are made);
// returns its path, empty on failure.
std::string writeTestFile(const std::string& folder, const std::string& name, std::size_t size,
                          std::uint64_t seed = 1);

// Writes `bytes` as the whole file at `path`; false on failure.
bool writeFileBytes(const std::string& path, const std::string& bytes);
// The whole file's bytes; empty when it cannot be read.
std::string readFileBytes(const std::string& path);

// The offset of the first byte where the two files differ; where one is a
// prefix of the other, the length of the shorter. -1 when they are equal byte
// for byte. A file that cannot be read differs from anything at 0.
long long firstDifference(const std::string& pathA, const std::string& pathB);

// SHA-1 of a file's bytes, in lower-case hex; empty when it cannot be read.
std::string sha1OfFile(const std::string& path);

// The extended attributes of the item at `path` whose names begin with
// `prefix`, by name; none when it has none or cannot be read.
std::map<std::string, std::string> attributesOf(const std::string& path,
                                                const std::string& prefix = "");
// SHA-1 of bytes, in lower-case hex.
std::string sha1Of(const std::string& bytes);

} // namespace bm::test
