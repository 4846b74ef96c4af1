// Reading the plain-text side files of a project: a line split into words,
// and whole-word numbers that refuse trailing text, overflow and (for
// decimals) infinities and NaN.
#pragma once

#include <charconv>
#include <cmath>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

inline std::vector<std::string> PlainText_words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

inline bool PlainText_parseInt(const std::string& s, long long* v) {
  const auto res = std::from_chars(s.data(), s.data() + s.size(), *v);
  return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

inline bool PlainText_parseDouble(const std::string& s, double* v) {
  const auto res = std::from_chars(s.data(), s.data() + s.size(), *v);
  return res.ec == std::errc() && res.ptr == s.data() + s.size() && std::isfinite(*v);
}
