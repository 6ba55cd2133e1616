/*
 * Holds the built-in recipes as one constant table and builds owning Recipe and Workflow values
 * from it on request. Both public builders walk the table in order and share
 * build_default_workflow, so a recipe carries the same workflow definition that start-up
 * registers, apart from its creation time. Each call builds fresh values, so changing a returned
 * one affects neither the table nor later calls.
 */
#include "engine/recipe_catalog.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string_view>
#include <variant>

#include "support/timestamp.h"

namespace tessaly {

namespace {

using nlohmann::json;

// One member of a node's configuration. Integers stay integers: 7474 and
// 7474.0 are different texts.
struct ConfigMember {
  std::string_view key;
  // The literal's type picks the alternative: 7474 becomes std::int64_t because turning an int
  // into a double would narrow, while 1000.0 becomes a double. Writing a threshold as 1000 would
  // therefore store an integer.
  std::variant<std::string_view, double, std::int64_t> value;
};

// One node of a default workflow, in table form. Its id must be unique within the recipe, because
// connections name nodes by id.
struct NodeEntry {
  std::string_view id;
  std::string_view name;
  NodeType type;
  // Refers to an array it does not own. That array lives as long as the static table, but an entry
  // brace-built in a local variable would dangle once returned.
  std::initializer_list<ConfigMember> config;
  // Each recipe lays its nodes out on one row, 250 apart: x is 100, 350 and 600, with the same y.
  double x;
  double y;
};

// One recipe together with its default workflow. `id` serves both, so the id of a recipe is also
// the one execute_workflow takes to run it; ids must differ between entries.
struct RecipeEntry {
  std::string_view id;
  std::string_view app_code;
  std::string_view title;
  std::string_view category;
  std::string_view monopoly_slain;
  std::string_view description;
  std::string_view workflow_name;
  std::string_view workflow_description;
  // List order matters twice: the executor runs nodes in this order, and chain() links neighbours.
  std::initializer_list<NodeEntry> nodes;
};

// Plain data (views and numbers, no allocation): nothing is built until a
// workflow or a recipe is asked for, which start-up counts.
const std::array<RecipeEntry, 5>& catalog_table() {
  // Initialised once, even if several threads call first, and never changed, so readers need no
  // lock. The size 5 stands here and in the return type, and both must follow the number of
  // recipes. One recipe too many does not compile, but one too few does: the last entry is then
  // empty, and default_workflows() would yield a workflow with an empty id and no nodes.
  static const std::array<RecipeEntry, 5> table = {{
      {"recipe_kb1_corvane",
       "KB1",
       "Tamblin & Ostrel Killer Core Flow",
       "Universal Automation",
       "Ostrel ($50/mo) + Tamblin ($29/mo)",
       "Sub-millisecond visual condition-action workflow with unlimited steps and zero cloud "
       "bills.",
       "Universal Webhook-to-Action Flow",
       "Captures webhooks, evaluates rules in 0.05ms, and executes multi-channel actions.",
       {{"n1",
         "Inbound Webhook Trigger",
         NodeType::WebhookTrigger,
         {{"path", "/webhook/inbound"}},
         100.0,
         200.0},
        {"n2",
         "Condition Router",
         NodeType::RouterFilter,
         {{"field", "amount"}, {"threshold", 1000.0}},
         350.0,
         200.0},
        {"n3",
         "Dispatch Action",
         NodeType::HttpAction,
         {{"url", "http://localhost:8080/action"}},
         600.0,
         200.0}}},
      {"recipe_ka2_pellam",
       "KA2",
       "Desktop Downloads & Invoice Smart Sorter",
       "File Management",
       "Pellam Mac ($42)",
       "Automated desktop sentinel sorting PDFs, images, and tax invoices into encrypted folders.",
       "Pellam Desktop Auto-Sorter",
       "Monitors Downloads folder and categorizes files by extension and date in <0.1ms.",
       {{"h1",
         "Downloads Folder Sentinel",
         NodeType::FileWatchTrigger,
         {{"dir", "Downloads"}},
         100.0,
         150.0},
        {"h2",
         "Format Classifier",
         NodeType::RouterFilter,
         {{"field", "is_pdf"}, {"threshold", 1.0}},
         350.0,
         150.0},
        {"h3",
         "Archive to Documents/Invoices",
         NodeType::FileAction,
         {{"path", "D:/Invoices"}},
         600.0,
         150.0}}},
      {"recipe_kb2_ecom",
       "KB2",
       "Shopify / Razorpay Order to WhatsApp Flow",
       "E-Commerce",
       "Ostrel E-Com ($100/mo)",
       "Sends real-time order confirmations and tracking links to customers in sub-0.1ms.",
       "E-Commerce WhatsApp Notification",
       "Captures checkout webhook and blasts WhatsApp confirmation with zero task fees.",
       {{"e1",
         "Shopify Order Webhook",
         NodeType::WebhookTrigger,
         {{"path", "/webhooks/shopify_order"}},
         100.0,
         200.0},
        {"e2",
         "Extract Customer Phone & Total",
         NodeType::JsonTransform,
         {{"currency", "INR"}},
         350.0,
         200.0},
        {"e3",
         "WhatsApp Confirmation Blast",
         NodeType::WhatsAppNotify,
         {{"template", "order_confirmed"}},
         600.0,
         200.0}}},
      {"recipe_kc1_skarn",
       "KC1",
       "Skarn-Killer Micro-Cron DAG Scheduler",
       "DevOps & Cron",
       "Quesh Skarn (4GB RAM) + Murrow",
       "Executes topological DAG jobs with exponential backoff inside a sub-15MB RAM footprint.",
       "Nightly Multi-Task Micro-Cron",
       "Runs sequential database snapshots, log rotation, and health audits in order.",
       {{"c1",
         "Cron Schedule 02:00 UTC",
         NodeType::CronTrigger,
         {{"cron", "0 2 * * *"}},
         100.0,
         200.0},
        {"c2",
         "Encrypted SQLite DB Dump",
         NodeType::DatabaseDump,
         {{"target", "nimbrel_r2"}},
         350.0,
         200.0},
        {"c3",
         "Telegram DevOps Status Alert",
         NodeType::HttpAction,
         {{"url", "https://api.telegram.org/bot/alert"}},
         600.0,
         200.0}}},
      {"recipe_rk1_tunnel",
       "RK1",
       "Zero-Config Wire-Speed P2P Ingress Tunnel",
       "Networking",
       "Vexor ($20/mo) + Nimbrel Tunnels",
       "Exposes local webhooks to the public web with 0-RTT QUIC HTTP/3 and zero warning banners.",
       "Wire-Speed Webhook Ingress",
       "Accepts external payment webhooks directly into the local loopback processor.",
       {{"t1",
         "QUIC 0-RTT Public Tunnel",
         NodeType::WebhookTrigger,
         {{"port", 7474}, {"path", "/ingress"}},
         100.0,
         180.0},
        {"t2",
         "HMAC Signature Verifier",
         NodeType::RouterFilter,
         {{"field", "valid_signature"}, {"threshold", 1.0}},
         350.0,
         180.0},
        {"t3",
         "Local App Forwarder",
         NodeType::HttpAction,
         {{"url", "http://127.0.0.1:3000/api/hook"}},
         600.0,
         180.0}}},
  }};
  return table;
}

// Every default workflow chains its three nodes: first -> second -> third.
std::vector<Connection> chain(const std::vector<WorkflowNode>& nodes) {
  std::vector<Connection> connections;
  // Starting at 1 and looking back gives no connections for an empty or one-node list, with no
  // unsigned underflow. Nodes n1, n2, n3 give n1 to n2 and n2 to n3.
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    connections.push_back({nodes[i - 1].id, "out", nodes[i].id, "in"});
  }
  return connections;
}

json config_object(std::initializer_list<ConfigMember> members) {
  // nlohmann's default object is a std::map, so members end up sorted by key whatever the table's
  // order: {port, path} is held as path, port. If a key were listed twice, emplace would keep the
  // first.
  json::object_t object;
  for (const ConfigMember& member : members) {
    // The generic lambda receives the alternative in its own type, so text, floating-point and
    // integer values each become the matching JSON kind.
    std::visit([&](auto value) { object.emplace(member.key, value); }, member.value);
  }
  return object;
}

// Copies the views of one entry into strings the workflow owns, so the result does not depend on
// the table.
Workflow build_default_workflow(const RecipeEntry& entry) {
  Workflow workflow;
  workflow.id = entry.id;
  workflow.name = entry.workflow_name;
  workflow.description = entry.workflow_description;
  workflow.is_active = true;
  workflow.nodes.reserve(entry.nodes.size());
  for (const NodeEntry& node : entry.nodes) {
    workflow.nodes.push_back({std::string(node.id), std::string(node.name), node.type,
                              config_object(node.config), node.x, node.y});
  }
  // Has to follow the loop, since it reads the ids of the finished nodes.
  workflow.connections = chain(workflow.nodes);
  // Read anew for each build, so a workflow inside a later recipe_catalog() result carries a later
  // time than the one registered at start-up.
  workflow.created_at = workflow_engine::utc_timestamp_now();
  return workflow;
}

}  // namespace

// Builds every recipe with its full workflow on each call; recipe_catalog_size() gives the count
// without that work.
std::vector<Recipe> recipe_catalog() {
  std::vector<Recipe> recipes;
  recipes.reserve(catalog_table().size());
  for (const RecipeEntry& entry : catalog_table()) {
    recipes.push_back(Recipe{std::string(entry.id), std::string(entry.app_code),
                             std::string(entry.title), std::string(entry.category),
                             std::string(entry.monopoly_slain), std::string(entry.description),
                             build_default_workflow(entry)});
  }
  return recipes;
}

// Table order is kept, and assemble_engine registers the workflows in that order, which is the
// order in which they are later listed.
std::vector<Workflow> default_workflows() {
  std::vector<Workflow> workflows;
  workflows.reserve(catalog_table().size());
  for (const RecipeEntry& entry : catalog_table()) {
    workflows.push_back(build_default_workflow(entry));
  }
  return workflows;
}

std::size_t recipe_catalog_size() { return catalog_table().size(); }

}  // namespace tessaly
