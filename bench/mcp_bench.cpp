// The MCP bridge's own cost per request, in process: a message line in, the
// reply line out, without pipes or system calls. Compare BM_McpRunWorkflowLine
// with BM_ExecuteWorkflow (same workflow and payload) for the bridge's share of
// a tools/call.

#include <benchmark/benchmark.h>

#include <string_view>

#include "engine/engine.h"
#include "mcp/message_line.h"
#include "mcp/request_decoder.h"
#include "support/mcp_replies.h"

namespace {

constexpr std::string_view kToolsList = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
constexpr std::string_view kRunWorkflow =
    R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"corvane_run_workflow","arguments":{"workflow_id":"recipe_kb1_corvane","payload":{"amount":3500,"customer":"Bench Co"}}}})";

void BM_McpToolsListLine(benchmark::State& state) {
  const auto engine = tessaly::assemble_engine();
  for (auto _ : state)
    benchmark::DoNotOptimize(tessaly::mcp::answer_message_line(engine, kToolsList));
}
BENCHMARK(BM_McpToolsListLine);

void BM_McpRunWorkflowLine(benchmark::State& state) {
  const auto engine = tessaly::assemble_engine();
  for (auto _ : state) {
    benchmark::DoNotOptimize(tessaly::mcp::answer_message_line(engine, kRunWorkflow));
  }
}
BENCHMARK(BM_McpRunWorkflowLine);

void BM_McpDecodeRunWorkflow(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tessaly::mcp::decode_request(kRunWorkflow));
}
BENCHMARK(BM_McpDecodeRunWorkflow);

}  // namespace
