// One libFuzzer target: the stage named by TW_FUZZ_STAGE on each input. A broken
// promise is printed and aborts, so libFuzzer saves the input as a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "../tests/cpp/stress/stages.h"

namespace {

tw::stress::Stage the_stage() {
  static const auto stage = tw::stress::stage_named(TW_FUZZ_STAGE);
  if (!stage) {
    std::fprintf(stderr, "unknown stage %s\n", TW_FUZZ_STAGE);
    std::abort();
  }
  return *stage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  auto problems = tw::stress::run_stage(the_stage(), raw);
  if (problems.empty()) return 0;
  for (const auto& problem : problems) std::fprintf(stderr, "broken promise: %s\n", problem.c_str());
  std::abort();
}
