// Encoding cost of the largest regular event: a SNAPSHOT of 50 window records, built from the
// payload object as delivery receives it; and building one, from 50 or 5,000 records.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "reporting/delivery.h"
#include "reporting/encode.h"
#include "reporting/events.h"

namespace velmora {
namespace {

std::vector<WindowRecord> records_of(int count) {
  std::vector<WindowRecord> records;
  for (int i = 0; i < count; ++i) {
    WindowRecord r;
    r.hwnd = 10000 + i;
    r.pid = 400 + i;
    r.exe = "/Applications/Helper " + std::to_string(i) + ".app";
    r.exe_short = "helper " + std::to_string(i);
    r.class_name = "Helper " + std::to_string(i);
    r.title = "R\xC3\xA9union \xE2\x80\x94 notes \xF0\x9F\x93\x9D \"draft\" " + std::to_string(i);
    r.rect = {i, 2 * i, 800 + i, 600 + 2 * i};
    r.visible = i % 3 != 0;
    r.layer = i % 5 - 2;
    r.alpha = i % 2 ? 1.0 : 0.85;
    r.heuristic = i % 7 ? "NS_SHARING_NONE" : "HISTORIC_NS_SHARING_NONE";
    records.push_back(r);
  }
  return records;
}

Json snapshot_of_50() { return make_snapshot(12345, 1718000000.123456, records_of(50)); }

void BM_EncodeSnapshot50Compact(benchmark::State& state) {
  const Json payload = snapshot_of_50();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string body = encode_compact(payload);
    bytes = body.size();
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["body_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeSnapshot50Compact);

void BM_EncodeSnapshot50Spaced(benchmark::State& state) {
  const Json payload = snapshot_of_50();
  for (auto _ : state) benchmark::DoNotOptimize(encode_spaced(payload));
}
BENCHMARK(BM_EncodeSnapshot50Spaced);

// Building a snapshot from the inventory's records, measured against the byte budget: 50 records
// fit whole; of 5,000, the ones that fit are listed and the rest counted.
void BM_BuildSnapshot(benchmark::State& state) {
  const std::vector<WindowRecord> records = records_of(static_cast<int>(state.range(0)));
  std::size_t left_out = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(make_snapshot(12345, 1718000000.123456, records, &left_out));
  }
  state.counters["left_out"] = static_cast<double>(left_out);
}
BENCHMARK(BM_BuildSnapshot)->Arg(50)->Arg(5000)->Unit(benchmark::kMicrosecond);

// What one signed attempt adds on top of the encoding.
void BM_SignSnapshot50(benchmark::State& state) {
  const std::string body = encode_compact(snapshot_of_50());
  for (auto _ : state) benchmark::DoNotOptimize(_hmac_sig("a-session-token-0123456789", body));
}
BENCHMARK(BM_SignSnapshot50);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
