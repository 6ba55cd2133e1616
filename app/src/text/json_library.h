#pragma once

#include <nlohmann/json.hpp>

// The parts of nlohmann/json that it does not promise to keep (its
// `detail` namespace), all named here: a library upgrade that moves them
// breaks this one header.

namespace tessaly::json_library {

// The value-tree builder behind nlohmann's own parse(), for readers that
// watch its events (a depth limit, a request checked as it is read).
using DomBuilder = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;

// What the reader hands a builder with a parse error.
using ParseException = nlohmann::detail::exception;

// Writes `value` (finite) into [first, last) as nlohmann's dump writes it:
// the shortest text that reads back as the same double, ".0" after a whole
// number. Returns the end of the text; 64 bytes always suffice.
inline char* write_double(char* first, char* last, double value) {
  return nlohmann::detail::to_chars(first, last, value);
}

}  // namespace tessaly::json_library
