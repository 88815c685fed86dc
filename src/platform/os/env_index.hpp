// An index of an environment, made in one pass over it, that answers lookups as the C library's
// getenv does without comparing the name with every variable (process_env answers from one
// once index_environment has made it).
#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace os {

class EnvIndex {
 public:
  /// Indexes `environment`: `NAME=value` strings, a null pointer last (nullptr: an empty
  /// environment). The strings are not copied; they must outlive the index unchanged.
  explicit EnvIndex(const char* const* environment);

  /// The value of variable `name`, or nullptr when it is not set, as musl's getenv answers: the
  /// first string of the environment that starts with `name` and `=`; nullptr for an empty
  /// name or one that holds `=`, and never a string that holds no `=`.
  [[nodiscard]] const char* find(const char* name) const;

 private:
  // The strings grouped by their first byte (its low five bits: upper-case letters and `_` each
  // have a group of their own), each group in the order of the environment: a lookup compares
  // its name with one group.
  static constexpr size_t GROUPS = 32;
  static size_t group_of(char first) { return static_cast<unsigned char>(first) % GROUPS; }

  std::array<size_t, GROUPS + 1> start_{};  // group g is strings_[start_[g], start_[g + 1])
  std::unique_ptr<const char*[]> strings_;
};

}  // namespace os
