#pragma once

namespace tessaly {

// Byte classes of JSON's grammar shared by the program's own readers.
inline bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace tessaly
