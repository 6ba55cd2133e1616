#include "engine/recipe_catalog.h"

#include <nlohmann/json.hpp>

#include "support/timestamp.h"

namespace tessaly {

namespace {

using nlohmann::json;

struct NodeEntry {
  const char* id;
  const char* name;
  NodeType type;
  json::object_t config;  // built as a map directly, not through json's initializer lists
  double x;
  double y;
};

struct RecipeEntry {
  const char* id;
  const char* app_code;
  const char* title;
  const char* category;
  const char* monopoly_slain;
  const char* description;
  const char* workflow_name;
  const char* workflow_description;
  std::vector<NodeEntry> nodes;
};

// Built once per process: building the node configurations is most of the
// cost of a catalog, and start-up counts it.
const std::vector<RecipeEntry>& catalog_table() {
  static const std::vector<RecipeEntry> table = {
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
  };
  return table;
}

// Every default workflow chains its three nodes: first -> second -> third.
std::vector<Connection> chain(const std::vector<WorkflowNode>& nodes) {
  std::vector<Connection> connections;
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    connections.push_back({nodes[i - 1].id, "out", nodes[i].id, "in"});
  }
  return connections;
}

Recipe build_recipe(const RecipeEntry& entry) {
  Workflow workflow;
  workflow.id = entry.id;
  workflow.name = entry.workflow_name;
  workflow.description = entry.workflow_description;
  workflow.is_active = true;
  for (const NodeEntry& node : entry.nodes) {
    workflow.nodes.push_back({node.id, node.name, node.type, node.config, node.x, node.y});
  }
  workflow.connections = chain(workflow.nodes);
  workflow.created_at = workflow_engine::utc_timestamp_now();
  return Recipe{entry.id,           entry.app_code,       entry.title,
                entry.category,     entry.monopoly_slain, entry.description,
                std::move(workflow)};
}

}  // namespace

std::vector<Recipe> recipe_catalog() {
  std::vector<Recipe> recipes;
  recipes.reserve(catalog_table().size());
  for (const RecipeEntry& entry : catalog_table()) recipes.push_back(build_recipe(entry));
  return recipes;
}

std::size_t recipe_catalog_size() { return catalog_table().size(); }

}  // namespace tessaly
