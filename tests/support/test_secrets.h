#pragma once

namespace kestro::test {

// The shared secrets of every test and benchmark. The tests' expected passwords and
// signatures were computed from these with sha1sum and sha256sum.
inline constexpr const char* kPasswordPrefix = "PpPpPpPpPpPpPpPpPpPpPpPpPpPpPpPp";
inline constexpr const char* kPasswordSuffix = "SsSsSsSsSsSsSsSsSsSsSsSsSsSsSsSs";
inline constexpr const char* kSignatureSecret = "KkKkKkKkKkKkKkKkKkKkKkKkKkKkKkKk";

}  // namespace kestro::test
