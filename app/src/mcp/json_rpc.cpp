#include "mcp/json_rpc.h"

#include <utility>

#include "text/json_document.h"
#include "text/plain_json.h"

namespace tessaly::mcp {

std::optional<nlohmann::json> JsonRpcRequest::take_params() {
  if (params_text.empty()) return std::move(params);
  // Text the plain reader has checked, so it reads it.
  return read_plain_json(std::exchange(params_text, {}), kMaxJsonDepth);
}

}  // namespace tessaly::mcp
