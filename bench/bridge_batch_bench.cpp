// A batch of calls on the UI thread, as the web-process module posts it. Reading: the bridge's
// reader (a fast reader that hands what it refuses to the general one) against the general JSON
// reader alone; both give the same result, and the difference is what the page waits for.
// Answering: reading a batch of `greet` calls, answering each through the command dispatcher, as
// the bridge does, and writing the batch's reply.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/bridge/batch_answers.hpp"
#include "core/bridge/bridge_message.hpp"
#include "core/bridge/command_dispatcher.hpp"

namespace {

// The largest threshold for blocks of their own that the allocator takes (32 MiB on 64-bit).
constexpr int kKeepFreedMemory = 32 << 20;

std::string greet_batch(int calls) {
  std::string text = "vorn-app://localhost\n[";
  for (int i = 1; i <= calls; ++i) {
    if (i > 1) text += ',';
    text += "[" + std::to_string(i) + R"(,0,"greet",{"name":"bench"}])";
  }
  return text + "]";
}

void read_with_bridge_reader(benchmark::State& state) {
  const std::string text = greet_batch(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vorn::decode_bridge_message(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void read_with_general_reader(benchmark::State& state) {
  const std::string text = greet_batch(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vorn::decode_bridge_message_generally(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

class NoOpener final : public vorn::UrlOpener {
 public:
  std::optional<std::string> open(const std::string& /*address*/) override { return std::nullopt; }
};

void answer_batch(benchmark::State& state) {
  const std::string text = greet_batch(static_cast<int>(state.range(0)));
  NoOpener opener;
  const vorn::CommandContext commands{opener, [](const std::function<void()>& /*task*/) {},
                                      [](const std::function<void()>& /*task*/) {}};
  for (auto _ : state) {
    vorn::BatchAnswers answers(
        [&](std::string_view /*origin*/, const vorn::BridgeCall& call, vorn::CallReply reply) {
          const auto& invoke = std::get<vorn::InvokeCall>(call);
          vorn::dispatch_command(invoke.command, invoke.args, reply, commands);
        },
        text.size());
    benchmark::DoNotOptimize(vorn::read_bridge_message(text, answers));
    benchmark::DoNotOptimize(std::move(answers).text());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(read_with_bridge_reader)->Name("bridge")->Arg(1)->Arg(10000);
BENCHMARK(read_with_general_reader)->Name("general")->Arg(1)->Arg(10000);
BENCHMARK(answer_batch)->Name("answer")->Arg(10000);

int main(int argc, char** argv) {
  // Batches are measured warm. With the allocator's defaults, whether a large batch's storage goes
  // back to the system after each run, to be faulted in again at the next, depends on what else
  // happens to lie on the heap, and it tripled one reader's time in some runs and not in others.
  mallopt(M_TRIM_THRESHOLD, kKeepFreedMemory);
  mallopt(M_MMAP_THRESHOLD, kKeepFreedMemory);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
