#include "mcp/stdio_bridge.h"

#include "mcp/byte_stream.h"
#include "mcp/line_reader.h"
#include "mcp/message_encoder.h"
#include "mcp/platform/standard_streams.h"
#include "mcp/request_line.h"

namespace tessaly {

Status run_stdio_bridge(const EngineHandle& engine) {
  const auto input = mcp::standard_input();
  const auto output = mcp::standard_output();
  return run_stdio_bridge(engine, *input, *output);
}

Status run_stdio_bridge(const EngineHandle& engine, mcp::ByteSource& input, mcp::ByteSink& output) {
  mcp::LineReader reader(input);
  while (true) {
    auto next = reader.next();
    if (!next.ok()) return next.error();
    if (!next.value()) return ok_status();

    const mcp::InputLine& line = *next.value();
    const std::optional<std::string> reply = line.too_long
                                                 ? mcp::encode_parse_error("request line too long")
                                                 : mcp::answer_request_line(engine, line.text);
    if (!reply) continue;
    if (auto written = output.write_all(*reply); !written.ok()) return written.error();
  }
}

}  // namespace tessaly
