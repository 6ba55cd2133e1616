#pragma once

#include "engine/engine.h"
#include "mcp/json_rpc.h"

namespace tessaly::mcp {

// Answers one decoded request: "initialize", "tools/list", "tools/call" and
// "ping"; any other method is -32601 "Method not found: <method>". A failed
// workflow run is -32603 "Execution error: <message>". The reply's id is the
// request's (null when it had none). Never fails: every failure is an error
// object in the reply. Keeps no state; safe to call from any thread.
// "tools/call" moves the tool's arguments out of the request's params; the
// rest of the request stays as it was.
JsonRpcResponse handle_request(const EngineHandle& engine, JsonRpcRequest& request);
inline JsonRpcResponse handle_request(const EngineHandle& engine, JsonRpcRequest&& request) {
  return handle_request(engine, request);
}

}  // namespace tessaly::mcp
