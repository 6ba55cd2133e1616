/*
 * Turns a syntax error that stopped nlohmann's parser into a fault text with a column.
 * describe_syntax_fault starts after the last token the parser accepted and uses what the grammar
 * expected there to report misplaced or missing punctuation itself. If the punctuation is in
 * order, it passes the offset of the broken key or value to describe_bad_value, which goes by the
 * token's first byte, the parser's message and whether the line ran out. Both only read the
 * LineProgress, so it must still stand where parsing stopped.
 */
#include "mcp/syntax_fault.h"

#include <algorithm>
#include <string_view>

#include "text/json_bytes.h"

namespace tessaly::mcp {

namespace {

// A value (or key) begins at `at` and the reader could not read it.
std::string describe_bad_value(const LineProgress& progress, std::size_t at, bool at_end,
                               const json_library::ParseException& error) {
  const std::string_view line = progress.line();
  // The reader stops on the first byte that cannot continue the token.
  const std::size_t stopped = std::max<std::size_t>(progress.pulled(), 1);
  const std::size_t end_column = progress.column_at(line.size());
  // String faults share one exception id in nlohmann, so its message text is what tells them
  // apart. A wording not matched below ends up as "invalid escape".
  const auto says = [what = std::string_view(error.what())](std::string_view text) {
    return what.find(text) != std::string_view::npos;
  };

  constexpr int kNumberOverflow = 406;
  if (error.id == kNumberOverflow) return fault_at("number out of range", progress.number_end(at));

  // Reached only for a line with no token at all, as the other states report the line's end
  // themselves. It must come before `line[at]` is read.
  if (at == line.size()) return fault_at("EOF while parsing a value", end_column);
  const char first = line[at];
  if (first == '"') {
    if (at_end) return fault_at("EOF while parsing a string", end_column);
    if (says("control character")) {
      return fault_at("control character (\\u0000-\\u001F) found while parsing a string", stopped);
    }
    // Both surrogate messages mention both ranges; the word "surrogate" stands directly before the
    // half that was found, so it is part of the search text.
    if (says("surrogate U+D800..U+DBFF")) {
      return fault_at("lone leading surrogate in hex escape", stopped);
    }
    if (says("surrogate U+DC00..U+DFFF") || says("ill-formed UTF-8")) {
      return fault_at("invalid unicode code point", stopped);
    }
    return fault_at("invalid escape", stopped);
  }
  // A token cut off by the line's end, such as `tru`, is an EOF fault, while `trx` goes on to
  // "expected ident" at the byte that broke it.
  if (at_end && (first == 't' || first == 'f' || first == 'n' || first == '-' || is_digit(first))) {
    return fault_at("EOF while parsing a value", end_column);
  }
  if (first == 't' || first == 'f' || first == 'n') return fault_at("expected ident", stopped);
  if (first == '-' || is_digit(first)) return fault_at("invalid number", stopped);
  return fault_at("expected value", progress.column_at(at));
}

}  // namespace

std::string describe_syntax_fault(const LineProgress& progress, std::size_t position,
                                  const json_library::ParseException& error,
                                  bool after_request_array) {
  const std::string_view line = progress.line();
  // The reader counts a read that ran into the end of the line as one more byte.
  const bool at_end = position > progress.pulled();
  const std::size_t end_column = progress.column_at(line.size());
  const auto column_at = [&progress](std::size_t offset) { return progress.column_at(offset); };
  // Gives NUL past the end, so a look behind a final comma needs no bounds check.
  const auto found = [line](std::size_t offset) {
    return offset < line.size() ? line[offset] : '\0';
  };

  // Find where the broken token begins by walking from the last good one.
  std::size_t at = progress.skip_space(progress.last_end());
  const bool line_ends = at == line.size();
  switch (progress.expect()) {
    case Expect::Request:
      break;
    case Expect::End:
      if (progress.leading_zero_at(at)) return fault_at("invalid number", column_at(at));
      return fault_at("trailing characters", column_at(at));
    case Expect::FirstKey:
      if (line_ends) return fault_at("EOF while parsing an object", end_column);
      if (found(at) != '"') return fault_at("key must be a string", column_at(at));
      break;
    case Expect::Colon:
      if (line_ends) return fault_at("EOF while parsing an object", end_column);
      if (found(at) != ':') return fault_at("expected `:`", column_at(at));
      // The colon was good, so the value is at fault: in `{"id":}` offset 6 holds `}`, reported as
      // "expected value".
      at = progress.skip_space(at + 1);
      if (at == line.size()) return fault_at("EOF while parsing a value", end_column);
      break;
    case Expect::NextMember:
      if (line_ends) return fault_at("EOF while parsing an object", end_column);
      // The parser takes `01` as a complete 0 followed by a stray 1. Without this earlier test it
      // would be reported as a missing comma.
      if (progress.leading_zero_at(at)) return fault_at("invalid number", column_at(at));
      if (found(at) != ',') return fault_at("expected `,` or `}`", column_at(at));
      at = progress.skip_space(at + 1);
      if (at == line.size()) return fault_at("EOF while parsing a value", end_column);
      // Tested before the quote, or `{"id":1,}` would be reported as a bad key.
      if (found(at) == '}') return fault_at("trailing comma", column_at(at));
      if (found(at) != '"') return fault_at("key must be a string", column_at(at));
      break;
    case Expect::FirstElement:
      if (line_ends) return fault_at("EOF while parsing a list", end_column);
      break;
    case Expect::NextElement:
      if (line_ends) return fault_at("EOF while parsing a list", end_column);
      if (progress.leading_zero_at(at)) return fault_at("invalid number", column_at(at));
      if (found(at) != ',') {
        return fault_at(after_request_array ? "trailing characters" : "expected `,` or `]`",
                        column_at(at));
      }
      at = progress.skip_space(at + 1);
      // The order matters: after four request elements, `,]` is still a trailing comma, but a
      // comma that ends the line is "trailing characters", not EOF.
      if (found(at) == ']') return fault_at("trailing comma", column_at(at));
      // A request array takes no fifth element, whatever it would have been.
      if (after_request_array) return fault_at("trailing characters", column_at(at));
      if (at == line.size()) return fault_at("EOF while parsing a value", end_column);
      break;
  }
  return describe_bad_value(progress, at, at_end, error);
}

}  // namespace tessaly::mcp
