#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/record_json.h"
#include "mcp/json_rpc.h"
#include "text/json_text.h"

namespace tessaly::mcp {

// Room reserved up front for a reply line or a tool's text: enough for the
// usual outputs, so they are not reallocated (and copied) as they grow.
// Buffers of this size are kept and reused, not made per request.
inline constexpr std::size_t kReplyReserveBytes = 16 * 1024;
// The most room such a kept buffer holds on to once its text is written: an
// exceptionally long reply gives its room back rather than keep it for the
// replies after it.
inline constexpr std::size_t kKeptReplyBytes = 1024 * 1024;

// Empties a kept buffer whose text has been written, giving its room back
// when that was more than kKeptReplyBytes (it keeps kReplyReserveBytes).
void empty_kept_buffer(std::string& buffer);

// The wire form of the bridge's messages: compact JSON on one line, ending in
// a single LF. Strings escape only quotation mark, reverse solidus and
// control characters (\b \f \n \r \t, the rest as lower-case \u00XX); all
// other characters stay UTF-8. Never throws: bytes that are not UTF-8 are
// replaced by U+FFFD.

// {"jsonrpc":"2.0","id":...,"result":...} or with "error" in place of
// "result", the error object written {"code":...,"message":...}. A tool
// text of more than kKeptReplyBytes is not copied: the line is made in the
// tool's buffer, which takes the line's old buffer in exchange, so the
// response's ToolText is spent.
void append_response(std::string& line, const JsonRpcResponse& response);

// Where a tool writes its output. The client sees it as the string "text"
// inside {"content":[{"text":...,"type":"text"}]}, so it is written straight
// into that string's form (JsonForm::StringContent: escaped once more,
// without the quotation marks) in one pass, instead of being written and
// then escaped all over again. The buffer is kept per thread and reused:
// tool outputs run to kilobytes, and a fresh buffer each time costs more
// than the tool's own work on small workflows. The ToolText a reply carries
// views into it, so the reply is encoded before the thread runs another
// tool. This is the only place that knows either detail.
class ToolTextWriter {
 public:
  // Takes the calling thread's buffer, emptied.
  ToolTextWriter();
  ToolTextWriter(const ToolTextWriter&) = delete;
  ToolTextWriter& operator=(const ToolTextWriter&) = delete;

  // A free-form value as two-space pretty JSON, keys sorted.
  void write(const nlohmann::json& document);

  // Records (a result, workflows, recipes) as two-space pretty JSON, members
  // in declaration order.
  template <typename Records>
  void write_records(const Records& records) {
    append_pretty(text_, records, JsonForm::StringContent);
  }

  // The reply's view of what was written so far.
  ToolText text() const { return ToolText{text_}; }

  // Empties the calling thread's buffer (empty_kept_buffer), once the reply
  // that views it has been encoded.
  static void release();

 private:
  std::string& text_;
};

// `value` in compact form, for keeping as an EncodedJson.
std::string encode_value(const nlohmann::json& value);

// The reply to a line that could not be decoded:
// {"error":{"code":-32700,"message":"Parse error: <description>"},"id":null,"jsonrpc":"2.0"}
void append_parse_error(std::string& line, std::string_view description);

}  // namespace tessaly::mcp
