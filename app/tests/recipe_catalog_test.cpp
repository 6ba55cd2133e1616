/*
 * Pins the recipe catalog to exact values, so a changed title, node, config value or JSON key
 * order fails a comparison. Each test calls recipe_catalog() for itself and shares no state with
 * the others. The checks go from the recipe rows and the wiring of their nodes, through the
 * serialized nodes and the key order under nlohmann's two object types, to two catalogs built one
 * after the other.
 */
#include "engine/recipe_catalog.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/record_json.h"

namespace tessaly {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Each expected row holds id, app code, title, category, monopoly_slain and the workflow's name,
// in the order in which the loop gathers them from a recipe. Rows are matched by index, so moving
// a recipe fails just as editing one does.
TEST(RecipeCatalog, HoldsTheFiveRecipesInOrder) {
  const auto recipes = recipe_catalog();
  const std::vector<std::vector<std::string>> expected = {
      {"recipe_kb1_corvane", "KB1", "Tamblin & Ostrel Killer Core Flow", "Universal Automation",
       "Ostrel ($50/mo) + Tamblin ($29/mo)", "Universal Webhook-to-Action Flow"},
      {"recipe_ka2_pellam", "KA2", "Desktop Downloads & Invoice Smart Sorter", "File Management",
       "Pellam Mac ($42)", "Pellam Desktop Auto-Sorter"},
      {"recipe_kb2_ecom", "KB2", "Shopify / Razorpay Order to WhatsApp Flow", "E-Commerce",
       "Ostrel E-Com ($100/mo)", "E-Commerce WhatsApp Notification"},
      {"recipe_kc1_skarn", "KC1", "Skarn-Killer Micro-Cron DAG Scheduler", "DevOps & Cron",
       "Quesh Skarn (4GB RAM) + Murrow", "Nightly Multi-Task Micro-Cron"},
      {"recipe_rk1_tunnel", "RK1", "Zero-Config Wire-Speed P2P Ingress Tunnel", "Networking",
       "Vexor ($20/mo) + Nimbrel Tunnels", "Wire-Speed Webhook Ingress"},
  };
  // Fatal on a mismatch, because the loop runs to the catalog's length and would index past the
  // end of the expected rows if the catalog were longer.
  ASSERT_EQ(recipes.size(), expected.size());
  // The size comes from a function of its own and has to agree with the length of the vector.
  EXPECT_EQ(recipe_catalog_size(), expected.size());
  for (std::size_t i = 0; i < recipes.size(); ++i) {
    const Recipe& r = recipes[i];
    // Puts the recipe's id into each failure message of the loop body, which would otherwise not
    // tell which recipe failed.
    SCOPED_TRACE(r.id);
    // The extra parentheses keep the commas of the braced list from being taken as macro argument
    // separators.
    EXPECT_EQ((std::vector<std::string>{r.id, r.app_code, r.title, r.category, r.monopoly_slain,
                                        r.default_workflow.name}),
              expected[i]);
    // Recipe and default workflow share one id.
    EXPECT_EQ(r.default_workflow.id, r.id);
    EXPECT_TRUE(r.default_workflow.is_active);
    EXPECT_EQ(r.default_workflow.execution_count, 0u);
    EXPECT_FALSE(r.default_workflow.last_execution_utc.has_value());
    // Fatal, since nodes 0 to 2 are indexed below.
    ASSERT_EQ(r.default_workflow.nodes.size(), 3u);
    const auto& nodes = r.default_workflow.nodes;
    // The two connections form a chain from node 0 through node 1 to node 2, each from port out to
    // port in; for the first recipe that is n1 to n2 to n3.
    EXPECT_EQ(json(r.default_workflow.connections).dump(), json::array({{{"from_node", nodes[0].id},
                                                                         {"from_port", "out"},
                                                                         {"to_node", nodes[1].id},
                                                                         {"to_port", "in"}},
                                                                        {{"from_node", nodes[1].id},
                                                                         {"from_port", "out"},
                                                                         {"to_node", nodes[2].id},
                                                                         {"to_port", "in"}}})
                                                               .dump());
  }
  // Descriptions are not part of the rows above. One of a recipe and one of a workflow are sampled
  // here, as these are separate texts.
  EXPECT_EQ(
      recipes[3].description,
      "Executes topological DAG jobs with exponential backoff inside a sub-15MB RAM footprint.");
  EXPECT_EQ(recipes[4].default_workflow.description,
            "Accepts external payment webhooks directly into the local loopback processor.");
}

// Comparing dumped text also fixes the kind of each number, which a comparison by value would let
// pass: a threshold held as the integer 1000 would print as 1000 instead of 1000.0, while the port
// has to stay the integer 7474. Keys come out sorted because json, unlike ordered_json, sorts
// them.
TEST(RecipeCatalog, NodesKeepTheirNumberKindsAndSortedConfigs) {
  const auto recipes = recipe_catalog();
  std::string nodes;
  for (const auto& recipe : recipes) {
    // A newline follows each node, the last one included, which is why the expected raw string
    // closes on a line of its own.
    for (const auto& node : recipe.default_workflow.nodes) nodes += json(node).dump() + "\n";
  }
  EXPECT_EQ(
      nodes,
      R"({"config":{"path":"/webhook/inbound"},"id":"n1","name":"Inbound Webhook Trigger","node_type":"WebhookTrigger","position_x":100.0,"position_y":200.0}
{"config":{"field":"amount","threshold":1000.0},"id":"n2","name":"Condition Router","node_type":"RouterFilter","position_x":350.0,"position_y":200.0}
{"config":{"url":"http://localhost:8080/action"},"id":"n3","name":"Dispatch Action","node_type":"HttpAction","position_x":600.0,"position_y":200.0}
{"config":{"dir":"Downloads"},"id":"h1","name":"Downloads Folder Sentinel","node_type":"FileWatchTrigger","position_x":100.0,"position_y":150.0}
{"config":{"field":"is_pdf","threshold":1.0},"id":"h2","name":"Format Classifier","node_type":"RouterFilter","position_x":350.0,"position_y":150.0}
{"config":{"path":"D:/Invoices"},"id":"h3","name":"Archive to Documents/Invoices","node_type":"FileAction","position_x":600.0,"position_y":150.0}
{"config":{"path":"/webhooks/shopify_order"},"id":"e1","name":"Shopify Order Webhook","node_type":"WebhookTrigger","position_x":100.0,"position_y":200.0}
{"config":{"currency":"INR"},"id":"e2","name":"Extract Customer Phone & Total","node_type":"JsonTransform","position_x":350.0,"position_y":200.0}
{"config":{"template":"order_confirmed"},"id":"e3","name":"WhatsApp Confirmation Blast","node_type":"WhatsAppNotify","position_x":600.0,"position_y":200.0}
{"config":{"cron":"0 2 * * *"},"id":"c1","name":"Cron Schedule 02:00 UTC","node_type":"CronTrigger","position_x":100.0,"position_y":200.0}
{"config":{"target":"nimbrel_r2"},"id":"c2","name":"Encrypted SQLite DB Dump","node_type":"DatabaseDump","position_x":350.0,"position_y":200.0}
{"config":{"url":"https://api.telegram.org/bot/alert"},"id":"c3","name":"Telegram DevOps Status Alert","node_type":"HttpAction","position_x":600.0,"position_y":200.0}
{"config":{"path":"/ingress","port":7474},"id":"t1","name":"QUIC 0-RTT Public Tunnel","node_type":"WebhookTrigger","position_x":100.0,"position_y":180.0}
{"config":{"field":"valid_signature","threshold":1.0},"id":"t2","name":"HMAC Signature Verifier","node_type":"RouterFilter","position_x":350.0,"position_y":180.0}
{"config":{"url":"http://127.0.0.1:3000/api/hook"},"id":"t3","name":"Local App Forwarder","node_type":"HttpAction","position_x":600.0,"position_y":180.0}
)");
}

// The same record is converted to both object types. json sorts its keys, while ordered_json keeps
// them as inserted, so the second string shows the order in which the conversion writes the
// members.
TEST(RecipeCatalog, RecipeJsonKeyOrdersInBothWritings) {
  const Recipe recipe = recipe_catalog().front();
  const json sorted = recipe;
  const ordered_json direct = recipe;
  std::string sorted_keys, direct_keys;
  for (const auto& [key, value] : sorted.items()) sorted_keys += key + " ";
  for (const auto& [key, value] : direct.items()) direct_keys += key + " ";
  EXPECT_EQ(sorted_keys, "app_code category default_workflow description id monopoly_slain title ");
  EXPECT_EQ(direct_keys, "id app_code title category monopoly_slain description default_workflow ");
  // The nested workflow has to follow the type of its outer object: id comes first as written,
  // connections comes first when sorted.
  EXPECT_EQ(ordered_json(recipe)["default_workflow"].begin().key(), "id");
  EXPECT_EQ(json(recipe)["default_workflow"].begin().key(), "connections");
}

// Stamps are compared as strings, so their text has to sort in order of time. Equal stamps pass
// too, as two calls may come too close together to differ.
TEST(RecipeCatalog, EveryCallBuildsFreshStamps) {
  const auto first = recipe_catalog();
  const auto second = recipe_catalog();
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_LE(first[i].default_workflow.created_at, second[i].default_workflow.created_at);
    Recipe a = first[i], b = second[i];
    // The stamp is blanked on copies, so the comparison below shows that nothing else differs
    // between two calls.
    a.default_workflow.created_at = b.default_workflow.created_at = "";
    EXPECT_EQ(json(a), json(b));
  }
}

}  // namespace
}  // namespace tessaly
