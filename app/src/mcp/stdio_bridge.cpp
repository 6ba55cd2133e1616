#include "mcp/stdio_bridge.h"

#include "mcp/byte_stream.h"
#include "mcp/line_reader.h"
#include "mcp/message_encoder.h"
#include "mcp/message_line.h"
#include "mcp/platform/standard_streams.h"
#include "mcp/request_decoder.h"

namespace tessaly {

Status run_stdio_bridge(const EngineHandle& engine) {
  const auto input = mcp::standard_input();
  const auto output = mcp::standard_output();
  return run_stdio_bridge(engine, *input, *output);
}

Status run_stdio_bridge(const EngineHandle& engine, mcp::ByteSource& input, mcp::ByteSink& output) {
  mcp::LineReader reader(input);
  std::string reply;  // one buffer for every reply of the session
  reply.reserve(mcp::kReplyReserveBytes);
  while (true) {
    auto next = reader.next();
    if (!next.ok()) return next.error();
    if (!next.value()) return ok_status();

    const mcp::InputLine& line = *next.value();
    if (line.too_long) {
      mcp::append_parse_error(reply, mcp::kLineTooLong);
    } else if (!mcp::append_reply_line(engine, line.text, reply)) {
      continue;
    }
    if (auto written = output.write_all(reply); !written.ok()) return written.error();
    // Emptied before the bridge waits for the next line, so an exceptionally
    // long reply does not keep its room meanwhile.
    mcp::empty_kept_buffer(reply);
  }
}

}  // namespace tessaly
