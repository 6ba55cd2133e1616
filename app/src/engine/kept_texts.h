#pragma once

#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/records.h"
#include "text/piece_text.h"

// The texts the engine keeps for whoever shows its records, and, so that
// nothing is kept unseen, every state the program keeps between calls:
//
// clang-format off
// | State | Holds | Filled by | Stale when | Bound |
// |-------|-------|-----------|------------|-------|
// | ExecutionHistory entries (engine/execution_history.h) | the latest runs' records and each one's compact text | append() after each run; texts on the first run_text() or history read | never: records are immutable; the oldest are dropped | 100 runs and 32 MiB of records and texts together (the newest stays) |
// | ExecutionHistory list text | the history's JSON array, joined in one piece up to 1 MiB, else the entries' own texts | the first history read after a change | at every append (dropped then) | one list; a joined copy only up to 1 MiB |
// | WorkflowStore (engine/workflow_store.h) | the registered workflows, their run counters, each one's text | start-up (the default recipes); counters after each run; texts on the first listing | counters are live; a text never goes stale (a definition never changes) | the recipe catalog's five workflows |
// | Recipe catalog pieces (engine/recipe_catalog_text.cpp) | the catalog's text around its created_at stamps | the first GET /api/recipes | never (the stamps are taken per reply) | one catalog |
// | Record member order (engine/record_json.cpp) | each record type's members in key order | the first record of the type written | never | one list per type |
// | Tool list text (mcp/request_handler.cpp) | tools/list's encoded result | the first tools/list | never | one list |
// | Per-thread tool text (mcp/message_encoder.cpp) | a tool's output being written | each tool call, emptied after its reply | emptied after each reply | keeps at most 1 MiB of room (kKeptReplyBytes) |
// | Bridge reply line (mcp/stdio_bridge.cpp) | the reply line being written | each request | emptied after each line | keeps at most 1 MiB of room (kKeptReplyBytes) |
// | MCP request trees (mcp/request_decoder.h) | one request's id and params | each line as it is read | freed with the request | 64 MiB of tree per line (kMaxRequestTreeBytes) |
// | Per-thread escape buffer (text/json_text.cpp) | a string escaped once, to be escaped again | each doubly escaped string | rewritten at each use | the longest such string |
// | Per-thread fraction (text/json_text.cpp) | the last double written and its text | each double written | at the next different double | one number |
// | Per-thread second (workflow_engine support/timestamp.cpp) | the text of the last whole second stamped | each timestamp | at the next second | one stamp |
// | Per-thread random batch (workflow_engine support/generated_id.cpp) | 512 random bytes for ids | when used up | used once each | 512 bytes |
// | Spare request buffers (ui/request_buffer.cpp) | HUD request buffers given back | each closed connection | never (zeroed as read) | 8 per process |
// | Waiting connections (ui/waiting_connections.h) | replies held for slow clients | each reply not sent at once | once sent, or dropped oldest first | 32 MiB of replies, shared texts counted once |
// | Webhook event log (workflow_engine dispatcher/local_webhook_dispatcher.h) | the latest dispatch records | each webhook | never read back | 10,000 records |
// | Dead-letter queue (workflow_engine self_healing/dead_letter_retry_queue.h) | failed deliveries | a failed delivery (none fail today) | never | empty today |
// clang-format on
//
// Thread-safe: each function takes the history lock for one short list
// operation and writes texts outside it.

namespace tessaly {

// The execution history, oldest first, as one JSON array in compact text
// with sorted keys: pieces shared with the history, never changed.
std::shared_ptr<const PieceText> history_text(const Engine& engine);

// `result`, a run of this engine, as one JSON object in compact text with
// sorted keys: the history's text for that run, written once (here, or by
// the first history read) and kept, so that neither writes it again.
std::shared_ptr<const std::string> run_text(const Engine& engine,
                                            const SharedExecutionResult& result);

}  // namespace tessaly
