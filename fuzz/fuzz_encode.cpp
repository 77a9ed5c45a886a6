// The encoder over any JSON value: both encodings are printable ASCII and read back as the value
// (stray bytes as U+FFFD, non-finite numbers as null); a value nested past the encoder's limit is
// refused with std::invalid_argument, never written by a runaway recursion.
#include <stdexcept>

#include "fuzz_support.h"

namespace {

constexpr int kEncoderDepthLimit = 64;  // the encoder's own limit; events nest four levels

velmora::Json value_from(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) return velmora::fuzz::any_value(in, in.ConsumeIntegralInRange(0, 70));
  // The rest as JSON text when it is some; else as one text value of arbitrary bytes.
  const std::string rest = in.ConsumeRemainingBytesAsString();
  velmora::Json parsed = velmora::Json::parse(rest, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return velmora::Json::array({rest});
  return parsed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const velmora::Json v = value_from(data, size);
  if (velmora::fuzz::nesting(v) > kEncoderDepthLimit) {
    try {
      (void)velmora::encode_compact(v);
    } catch (const std::invalid_argument&) {
      return 0;
    }
    velmora::fuzz::fail("a value nested past the limit was encoded");
  }
  velmora::fuzz::check_encodings(v);
  return 0;
}
