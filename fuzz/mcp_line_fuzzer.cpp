// The MCP bridge under arbitrary input. The input is a stream of request
// lines: each line goes through answer_message_line, the path the bridge
// takes for every line, and its reply is checked on its own; then, on one
// input in eight, the whole stream goes through the bridge over in-memory
// streams, which must write exactly those replies, in order, and end
// successfully. Judging each line and reply with nlohmann's reader (what
// decodes, what the reply holds) is the costly part: it runs on a sample of
// inputs here and on every input in mcp_line_oracle_fuzzer; the frame of
// every reply is checked on all.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "fuzz_check.h"
#include "fuzz_engine.h"
#include "mcp/message_line.h"
#include "mcp/plain_request.h"
#include "mcp/request_decoder.h"
#include "mcp/stdio_bridge.h"
#include "support/fake_byte_streams.h"
#include "support/mcp_replies.h"
#include "support/request_description.h"
#include "text/json_library.h"
#include "text/utf8_text.h"

namespace {

using nlohmann::json;
using tessaly::fuzzing::check;

constexpr std::string_view kParseErrorStart = R"({"error":{"code":-32700,"message":"Parse error: )";
constexpr std::string_view kReplyStart = R"({"jsonrpc":"2.0","id":)";

// Whether this input's lines and replies are read with nlohmann.
bool deep_checks = false;

// The lines the bridge reads from `input`: split at LF, one CR before the LF
// dropped; a last line without LF is still a line.
std::vector<std::string_view> split_lines(std::string_view input) {
  std::vector<std::string_view> lines;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(input);
      break;
    }
    std::string_view line = input.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    input.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<json> parse(std::string_view text) {
  json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// How a line must decode, judged apart from the decoder: from nlohmann's
// reading of it and the decoding rules. Unsure where the rules leave room:
// a repeated unknown member, or nesting at the depth limit (which the
// decoder need not apply inside members it skips).
enum class Verdict { Request, Fault, Unsure };

constexpr std::size_t kNestingLimit = 128;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::array<std::string_view, 4> kMembers = {"jsonrpc", "id", "method", "params"};

// Reads a line's shape: how deep it nests and which members of the
// top-level object repeat.
class Shape {
 public:
  bool null() { return true; }
  bool boolean(bool /*value*/) { return true; }
  bool number_integer(json::number_integer_t /*value*/) { return true; }
  bool number_unsigned(json::number_unsigned_t /*value*/) { return true; }
  bool number_float(json::number_float_t /*value*/, const std::string& /*text*/) { return true; }
  bool string(std::string& /*value*/) { return true; }
  bool binary(json::binary_t& /*value*/) { return true; }
  bool start_object(std::size_t /*size*/) { return open(); }
  bool start_array(std::size_t /*size*/) { return open(); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& name) {
    if (depth_ != 1) return true;
    if (std::find(keys_.begin(), keys_.end(), name) != keys_.end()) {
      const bool known = std::find(kMembers.begin(), kMembers.end(), name) != kMembers.end();
      (known ? repeated_known : repeated_unknown) = true;
    }
    keys_.push_back(name);
    return true;
  }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const tessaly::json_library::ParseException& /*error*/) {
    return false;
  }

  std::size_t deepest = 0;
  bool repeated_known = false;
  bool repeated_unknown = false;

 private:
  bool open() {
    deepest = std::max(deepest, ++depth_);
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  std::vector<std::string> keys_;
};

Verdict expected_verdict(std::string_view line) {
  if (!tessaly::is_valid_utf8(line)) return Verdict::Fault;
  // nlohmann's reader skips a leading byte order mark; the request rules
  // allow nothing but JSON white space around the value.
  if (line.starts_with(kByteOrderMark)) return Verdict::Fault;
  Shape shape;
  if (!json::sax_parse(line.begin(), line.end(), &shape)) return Verdict::Fault;
  if (shape.deepest >= kNestingLimit || shape.repeated_unknown) return Verdict::Unsure;
  if (shape.repeated_known) return Verdict::Fault;
  const json request = json::parse(line);
  const auto is_text = [](const json& value) { return value.is_string(); };
  if (request.is_object()) {
    const bool named = request.contains("jsonrpc") && request.contains("method");
    return named && is_text(request["jsonrpc"]) && is_text(request["method"]) ? Verdict::Request
                                                                              : Verdict::Fault;
  }
  if (request.is_array()) {
    return request.size() == 4 && is_text(request[0]) && is_text(request[2]) ? Verdict::Request
                                                                             : Verdict::Fault;
  }
  return Verdict::Fault;
}

// A value as it looks after a trip through JSON text (non-finite numbers
// become null), for comparing an echoed id with the one sent.
json as_written(const json& value) {
  return json::parse(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

void check_error_object(const json& error, std::string_view reply) {
  check(error.is_object() && error.size() == 2, "error object has two members", reply);
  check(error.contains("code") && error["code"].is_number_integer(), "error code is an integer",
        reply);
  check(error.contains("message") && error["message"].is_string(), "error message is text", reply);
}

void check_parse_error(const json& message, std::string_view reply) {
  check(reply.starts_with(kParseErrorStart), "parse-error reply starts as fixed", reply);
  check(message.size() == 3 && message.contains("error") && message.contains("id") &&
            message.contains("jsonrpc"),
        "parse-error reply has error, id and jsonrpc", reply);
  check(message["id"].is_null(), "parse-error reply has a null id", reply);
  check(message["jsonrpc"] == "2.0", "parse-error reply says 2.0", reply);
  check_error_object(message["error"], reply);
  check(message["error"]["code"] == -32700, "parse-error code is -32700", reply);
}

// Tool output is JSON rendered as text: the text must parse.
void check_tool_content(const json& result, std::string_view reply) {
  if (!result.is_object() || !result.contains("content")) return;
  const json& content = result["content"];
  check(content.is_array() && content.size() == 1, "content holds one item", reply);
  check(content[0]["type"] == "text" && content[0]["text"].is_string(), "content item is text",
        reply);
  check(parse(content[0]["text"].get<std::string>()).has_value(), "tool text is JSON", reply);
}

// A reply to a decoded request: its id echoes the request's id.
void check_ordinary_reply(const json& message, std::string_view line, std::string_view reply) {
  check(reply.starts_with(kReplyStart), "reply starts with jsonrpc then id", reply);
  check(message.size() == 3, "reply has exactly three members", reply);
  check(message.contains("result") != message.contains("error"),
        "reply has exactly one of result and error", reply);
  check(message["jsonrpc"] == "2.0", "reply says 2.0", reply);
  if (message.contains("error")) check_error_object(message["error"], reply);
  if (message.contains("result")) check_tool_content(message["result"], reply);

  // Only a JSON line can have been decoded; its id is echoed.
  const auto request = parse(line);
  check(request.has_value(), "a line that is not JSON gets a parse error", line);
  json sent_id;
  if (request->is_object() && request->contains("id")) sent_id = (*request)["id"];
  if (request->is_array() && request->size() > 1) sent_id = (*request)[1];
  check(message["id"] == as_written(sent_id), "reply echoes the request id", reply);
}

void check_no_reply(std::string_view line) {
  if (tessaly::is_blank(line)) return;
  // Otherwise only a notification: a request object without an id.
  const auto request = parse(line);
  check(request && request->is_object() && !request->contains("id"),
        "only blank lines and notifications go unanswered", line);
}

// A tree budget the line picks, from nothing up to several times what its
// trees can cost, so that both sides of its cost come up.
std::size_t budget_for(std::string_view line) {
  return tessaly::fuzzing::input_hash(line) % (64 * line.size() + 256);
}

// The quick reader of common lines decodes what it takes as the full reader
// does, and under a tree budget it refuses a line only when the full reader
// finds it too large. Cheap: the full reader runs again only on the lines
// it took.
void check_plain_reader(std::string_view line) {
  using tessaly::mcp::describe_request;
  const auto plain = tessaly::mcp::decode_plain_request(line);
  if (!plain) return;
  const auto full = tessaly::mcp::decode_request_in_full(line);
  check(full.ok() && describe_request(*plain) == describe_request(full.value()),
        "the plain reader decodes a line as the full reader", line);

  const std::size_t budget = budget_for(line);
  const auto plain_within = tessaly::mcp::decode_plain_request(line, budget);
  const auto full_within = tessaly::mcp::decode_request_in_full(line, budget);
  if (plain_within) {
    check(full_within.ok() && describe_request(*plain_within) == describe_request(*plain),
          "within a budget the plain reader decodes a line as the full reader", line);
  } else {
    check(!full_within.ok() && full_within.error().message == tessaly::mcp::kLineTooLong,
          "the plain reader refuses for its budget only a line the full reader finds too large",
          line);
  }
}

std::string answer_and_check(const tessaly::EngineHandle& engine, std::string_view line) {
  check_plain_reader(line);
  const auto reply = tessaly::mcp::answer_message_line(engine, line);
  const bool utf8 = tessaly::is_valid_utf8(line);
  const Verdict verdict = deep_checks ? expected_verdict(line) : Verdict::Unsure;
  const bool parse_error = reply && reply->starts_with(kParseErrorStart);
  if (verdict == Verdict::Request) check(!parse_error, "a well-formed request is decoded", line);
  if (verdict == Verdict::Fault && !(utf8 && tessaly::is_blank(line))) {
    check(parse_error, "a line that is not a request gets a parse error", line);
  }
  if (!reply) {
    check(utf8, "a line that is not UTF-8 is answered", line);
    if (deep_checks) check_no_reply(line);
    return {};
  }
  const std::string_view text = *reply;
  check(!text.empty() && text.back() == '\n', "reply ends in LF", text);
  const std::string_view body = text.substr(0, text.size() - 1);
  check(body.find('\n') == std::string_view::npos && body.find('\r') == std::string_view::npos,
        "reply is one line", text);
  check(tessaly::is_valid_utf8(body), "reply is UTF-8", text);
  check(utf8 || parse_error, "a line that is not UTF-8 gets a parse error", line);
  if (!deep_checks) {
    check(parse_error || body.starts_with(kReplyStart), "reply starts with jsonrpc then id", text);
    return *reply;
  }
  const auto message = parse(body);
  check(message && message->is_object(), "reply is one JSON object", text);
  if (body.starts_with(kParseErrorStart)) {
    check_parse_error(*message, text);
  } else {
    check(utf8, "a line that is not UTF-8 gets a parse error", line);
    check_ordinary_reply(*message, line, text);
  }
  return *reply;
}

// What two answers to one line share when tools report times and fresh ids:
// the id, and the error or the kind of result.
json outline(std::string_view reply) {
  const auto message = parse(reply);
  check(message && message->is_object(), "reply is one JSON object", reply);
  json shape = {{"id", (*message)["id"]}};
  if (message->contains("error")) shape["error"] = (*message)["error"];
  if (message->contains("result")) shape["result"] = (*message)["result"].type_name();
  return shape;
}

// The bridge wrote the replies answered line by line: all of them in
// order, judged by outline, or cheaply by count and exact parse errors.
void check_bridge_replies(const std::vector<std::string>& expected, std::string_view written) {
  const std::vector<std::string_view> lines = split_lines(written);
  check(lines.size() == expected.size(), "the bridge writes one reply per answered line", written);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view reply = std::string_view(expected[i]).substr(0, expected[i].size() - 1);
    if (deep_checks) {
      check(outline(lines[i]) == outline(reply), "the bridge writes the replies in order", written);
    } else if (reply.starts_with(kParseErrorStart)) {
      check(lines[i] == reply, "the bridge writes the same parse errors, in order", written);
    } else {
      check(lines[i].starts_with(kReplyStart), "the bridge writes replies in order", written);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const tessaly::EngineHandle engine = tessaly::fuzzing::settled_engine();
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  deep_checks = tessaly::fuzzing::oracle_runs(input);

  std::vector<std::string> expected;
  for (const std::string_view line : split_lines(input)) {
    std::string reply = answer_and_check(engine, line);
    if (!reply.empty()) expected.push_back(std::move(reply));
  }

  // The bridge itself, reading in small pieces so lines span reads. It reads
  // every line again, which doubles an input's cost, so it runs on one input
  // in eight and on every input the oracle judges.
  constexpr std::uint64_t kBridgeSample = 8;
  if (!deep_checks && !tessaly::fuzzing::sampled(input, kBridgeSample)) return 0;
  constexpr std::size_t kReadPiece = 7;
  tessaly::testing::StringSource source{std::string(input), kReadPiece};
  tessaly::testing::StringSink sink;
  const tessaly::Status status = tessaly::run_stdio_bridge(engine, source, sink);
  check(status.ok(), "the bridge ends successfully at the end of input", input);
  check_bridge_replies(expected, sink.written());
  return 0;
}
