#pragma once
// Shared pieces of the fuzz targets: arbitrary JSON values from fuzz bytes, and the checks that
// the agent's encodings are ASCII and read back as the value they were made from.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/text.h"
#include "base/utf8.h"
#include "reporting/encode.h"

namespace velmora::fuzz {

[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "fuzz check failed: %s\n%.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

inline void check(bool ok, const char* what, std::string_view detail = {}) {
  if (!ok) fail(what, detail);
}

// Bytes of any kind, most of them short, with the interesting ranges (controls, DEL, UTF-8 lead
// and continuation bytes) common.
inline std::string any_text(FuzzedDataProvider& in, std::size_t max_len = 24) {
  return in.ConsumeRandomLengthString(max_len);
}

inline double any_double(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return in.ConsumeFloatingPoint<double>();
    case 1:
      return in.ConsumeProbability<double>();
    case 2: {
      // Raw bits: subnormals, NaN payloads, infinities and negative zero.
      const auto bits = in.ConsumeIntegral<std::uint64_t>();
      double d;
      static_assert(sizeof d == sizeof bits);
      __builtin_memcpy(&d, &bits, sizeof d);
      return d;
    }
    default:
      return static_cast<double>(in.ConsumeIntegral<std::int32_t>()) / 8.0;
  }
}

// A JSON value of any kind, nested at most `depth` levels of arrays and objects.
inline Json any_value(FuzzedDataProvider& in, int depth) {
  const int kinds = depth > 0 ? 9 : 7;
  switch (in.ConsumeIntegralInRange(0, kinds - 1)) {
    case 0:
      return nullptr;
    case 1:
      return in.ConsumeBool();
    case 2:
      return in.ConsumeIntegral<std::int64_t>();
    case 3:
      return in.ConsumeIntegral<std::uint64_t>();
    case 4:
      return any_double(in);
    case 5:
    case 6:
      return any_text(in);
    case 7: {
      Json a = Json::array();
      const int n = in.ConsumeIntegralInRange(0, 4);
      for (int i = 0; i < n && in.remaining_bytes() > 0; ++i) a.push_back(any_value(in, depth - 1));
      return a;
    }
    default: {
      Json o = Json::object();
      const int n = in.ConsumeIntegralInRange(0, 4);
      for (int i = 0; i < n && in.remaining_bytes() > 0; ++i) {
        o[any_text(in, 8)] = any_value(in, depth - 1);
      }
      return o;
    }
  }
}

// Levels of arrays and objects: 0 for a scalar.
inline int nesting(const Json& v) {
  int deepest = 0;
  if (v.is_structured()) {
    for (const auto& child : v) deepest = std::max(deepest, nesting(child));
    return deepest + 1;
  }
  return 0;
}

inline void check_ascii(std::string_view body) {
  for (const char c : body) {
    const auto b = static_cast<unsigned char>(c);
    check(b >= 0x20 && b < 0x7F, "encoded body holds a byte outside printable ASCII", body);
  }
}

// Text as the encoder's promise says the service reads it: every byte that is not part of a
// well-formed UTF-8 sequence becomes U+FFFD, decoding resuming at the next byte. Uses the
// environment module's UTF-8 reader, written apart from the encoder's.
inline std::string as_read_back(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t len = utf8_sequence_length(s, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

// True when `back` (parsed from the encoding) is `original` as the service should read it:
// same kinds (a floating-point number stays one, an integer stays one), same order, same
// numbers, texts as as_read_back gives them, and non-finite numbers as null.
inline bool same_as_read_back(const Json& original, const Json& back) {
  if (original.is_number_float()) {
    const double d = original.get<double>();
    if (!std::isfinite(d)) return back.is_null();
    return back.is_number_float() && back.get<double>() == d &&
           std::signbit(back.get<double>()) == std::signbit(d);
  }
  if (original.is_number_integer() || original.is_number_unsigned()) {
    if (!(back.is_number_integer() || back.is_number_unsigned())) return false;
    return original.is_number_unsigned() || original.get<std::int64_t>() >= 0
               ? back.is_number_unsigned() &&
                     back.get<std::uint64_t>() == original.get<std::uint64_t>()
               : back.get<std::int64_t>() == original.get<std::int64_t>();
  }
  if (original.is_string()) {
    return back.is_string() && back.get_ref<const std::string&>() ==
                                   as_read_back(original.get_ref<const std::string&>());
  }
  if (original.is_array()) {
    if (!back.is_array() || back.size() != original.size()) return false;
    for (std::size_t i = 0; i < original.size(); ++i) {
      if (!same_as_read_back(original[i], back[i])) return false;
    }
    return true;
  }
  if (original.is_object()) {
    // Keys can collide once stray bytes become U+FFFD; a reader keeps one, so compare in order
    // only when they did not.
    if (!back.is_object()) return false;
    if (back.size() != original.size()) return back.size() < original.size();
    auto b = back.begin();
    for (auto o = original.begin(); o != original.end(); ++o, ++b) {
      if (b.key() != as_read_back(o.key()) || !same_as_read_back(o.value(), b.value())) {
        return false;
      }
    }
    return true;
  }
  return original == back;  // null and booleans
}

// Both encodings of `v` are ASCII and read back as `v`.
inline void check_encodings(const Json& v) {
  const std::string compact = encode_compact(v);
  const std::string spaced = encode_spaced(v);
  check_ascii(compact);
  check_ascii(spaced);
  const Json back = Json::parse(compact, nullptr, /*allow_exceptions=*/false);
  check(!back.is_discarded(), "compact encoding is not JSON", compact);
  check(same_as_read_back(v, back), "compact encoding reads back as another value", compact);
  check(Json::parse(spaced, nullptr, false) == back, "spaced encoding reads back differently",
        spaced);
}

}  // namespace velmora::fuzz
