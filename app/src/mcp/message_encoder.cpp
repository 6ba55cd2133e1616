#include "mcp/message_encoder.h"

#include <fmt/format.h>

#include <iterator>
#include <string_view>

#include "text/json_text.h"

namespace tessaly::mcp {

using namespace std::literals;

namespace {

constexpr int kToolTextIndent = 2;

// {"code":N,"message":"..."}: the error object's members in sorted order,
// as a value tree of it would be written.
void append_error_object(std::string& line, int code, std::string_view message) {
  line += R"({"code":)"sv;
  fmt::format_to(std::back_inserter(line), "{}", code);
  line += R"(,"message":)"sv;
  append_json_string(line, message);
  line += '}';
}

std::string& thread_tool_text() {
  thread_local std::string text;
  return text;
}

constexpr std::string_view kToolTextEnd = R"(","type":"text"}]})";
constexpr std::string_view kLineEnd = "}\n";

// A long tool text becomes the reply line where it lies, the line so far
// moved in before it, rather than being copied onto the end of the line: a
// reply of hundreds of megabytes is then held once, not twice. Only where
// the text's buffer has the room, so that it need not move.
bool line_made_in_tool_text(std::string& line, std::string_view escaped) {
  std::string& text = thread_tool_text();
  if (escaped.data() != text.data() || escaped.size() != text.size() ||
      text.capacity() - text.size() < line.size() + kToolTextEnd.size() + kLineEnd.size()) {
    return false;
  }
  text.insert(0, line);
  line.swap(text);
  text.clear();
  return true;
}

}  // namespace

void empty_kept_buffer(std::string& buffer) {
  if (buffer.capacity() <= kKeptReplyBytes) {
    buffer.clear();
    return;
  }
  std::string().swap(buffer);
  buffer.reserve(kReplyReserveBytes);
}

ToolTextWriter::ToolTextWriter() : text_(thread_tool_text()) { text_.clear(); }

void ToolTextWriter::release() { empty_kept_buffer(thread_tool_text()); }

void ToolTextWriter::write(const nlohmann::json& document) {
  append_json(text_, document, kToolTextIndent, 0, JsonForm::StringContent);
}

void append_response(std::string& line, const JsonRpcResponse& response) {
  // The envelope is a record and keeps its member order; only the values
  // inside are free-form.
  line += R"({"jsonrpc":"2.0","id":)"sv;
  append_json(line, response.id);
  if (response.error) {
    line += R"(,"error":)"sv;
    append_error_object(line, response.error->code, response.error->message);
  } else if (!response.result) {
    line += R"(,"result":null)"sv;
  } else if (const auto* encoded = std::get_if<EncodedJson>(&*response.result)) {
    line += R"(,"result":)"sv;
    line += encoded->text;
  } else if (const auto* tool_text = std::get_if<ToolText>(&*response.result)) {
    line += R"(,"result":{"content":[{"text":")"sv;
    const std::string_view escaped = tool_text->escaped;
    if (escaped.size() <= kKeptReplyBytes || !line_made_in_tool_text(line, escaped)) {
      line += escaped;
    }
    line += kToolTextEnd;
  } else {
    line += R"(,"result":)"sv;
    append_json(line, std::get<nlohmann::json>(*response.result));
  }
  line += kLineEnd;
}

std::string encode_value(const nlohmann::json& value) {
  std::string text;
  append_json(text, value);
  return text;
}

void append_parse_error(std::string& line, std::string_view description) {
  // A value tree of this reply would put its members in sorted order too.
  line += R"({"error":)"sv;
  std::string message = "Parse error: ";
  message += description;
  append_error_object(line, kParseError, message);
  line += R"(,"id":null,"jsonrpc":"2.0"})"sv;
  line += '\n';
}

}  // namespace tessaly::mcp
