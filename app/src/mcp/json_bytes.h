#pragma once

namespace tessaly::mcp {

// Byte classes of JSON's grammar shared by the readers of message lines.
inline bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace tessaly::mcp
