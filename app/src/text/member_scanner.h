#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "text/plain_cursor.h"

namespace tessaly {

class TreeBudget;

// Reads the members of a JSON object that a caller asks for by name, in the
// plain shapes clients mostly send (a run's body, an MCP request line, its
// params). A caller walks the object with read_object and reads each value
// it wants with one of the value readers; any step that cannot be taken
// gives nothing, and the caller leaves the text to the full reader
// (text/json_document.h), which builds the same values from it.
class MemberScanner {
 public:
  explicit MemberScanner(std::string_view text) : cursor_(text) {}

  // Walks the object at the start: `member(name)` reads the member's value
  // with a reader below and says whether it could. True past the closing
  // brace; false wherever the walk stops (an unknown member, say).
  template <typename Member>
  bool read_object(Member&& member) {
    return cursor_.read_members(member);
  }

  // Whether nothing but white space follows.
  bool at_end() { return cursor_.at_end(); }
  // Where the cursor stands: past the object once read_object is true.
  std::size_t position() const { return cursor_.position(); }

  // Value readers, at the value after a member's colon.

  // A string of printable ASCII without escapes, as its content.
  std::optional<std::string_view> plain_string() { return cursor_.plain_string(); }

  // Null, a boolean, a plain string or an integer of up to 18 digits, typed
  // as nlohmann's reader types it.
  std::optional<nlohmann::json> plain_scalar();

  // A value of the plain grammar (text/plain_json.h) nested at most
  // `max_depth` levels, built into `out`; false (and `out` unspecified)
  // when not taken.
  bool plain_value(std::size_t max_depth, nlohmann::json& out);

  // The same, checked and kept as its text rather than built.
  std::optional<std::string_view> plain_value_text(std::size_t max_depth);

  // The same, charging the tree it would build to `budget` step by step:
  // nullopt too once a step does not fit (budget.fits() then says so).
  std::optional<std::string_view> plain_value_text(std::size_t max_depth, TreeBudget& budget);

  // Any value, found by its quotes and brackets alone and nested less than
  // `max_nesting` levels, as its text: for a reader that judges it after.
  std::optional<std::string_view> value_text(std::size_t max_nesting);

  // A value that `read` reads from the text it starts (the rest of the
  // object after it included), returning how long it was, or nullopt.
  template <typename Reader>
  bool read_with(Reader&& read) {
    cursor_.skip_space();
    const std::optional<std::size_t> length = read(cursor_.rest());
    if (!length) return false;
    cursor_.advance(*length);
    return true;
  }

 private:
  PlainCursor cursor_;
};

}  // namespace tessaly
