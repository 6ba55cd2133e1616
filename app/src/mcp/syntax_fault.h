#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

#include "mcp/line_progress.h"
#include "text/json_library.h"

namespace tessaly::mcp {

// The description of a syntax fault in a message line, such as
// "EOF while parsing an object at line 1 column 9" or "trailing characters
// at line 1 column 14". nlohmann's own texts name the states of its parser;
// these name what the line holds where the fault lies, found by walking on
// from the last complete token. `position` and `error` are what the reader
// reported; `after_request_array` says the request array already holds its
// four elements, so whatever follows is trailing.
std::string describe_syntax_fault(const LineProgress& progress, std::size_t position,
                                  const json_library::ParseException& error,
                                  bool after_request_array);

}  // namespace tessaly::mcp
