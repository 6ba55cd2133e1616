#include "mcp/json_text.h"

#include <nlohmann/json.hpp>

namespace tessaly::mcp {

namespace {

// json::dump() writes into a fresh string; the serializer it uses can append
// to ours instead.
template <typename Json>
void append(std::string& out, const Json& value, int indent) {
  nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                            Json::error_handler_t::replace);
  const bool pretty = indent >= 0;
  writer.dump(value, pretty, /*ensure_ascii=*/false, pretty ? static_cast<unsigned>(indent) : 0);
}

}  // namespace

void append_json(std::string& out, const nlohmann::json& value, int indent) {
  append(out, value, indent);
}

void append_json(std::string& out, const nlohmann::ordered_json& value, int indent) {
  append(out, value, indent);
}

}  // namespace tessaly::mcp
