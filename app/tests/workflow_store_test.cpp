#include "engine/workflow_store.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/record_json.h"

namespace tessaly {
namespace {

Workflow named(const std::string& id, const std::string& name) {
  Workflow workflow;
  workflow.id = id;
  workflow.name = name;
  return workflow;
}

// Puts order and content into one comparable string: ids "b" and "a" named "first" and "second"
// give "b:first a:second ", with a trailing space.
std::string ids_of(const std::vector<Workflow>& workflows) {
  std::string ids;
  for (const auto& workflow : workflows) ids += workflow.id + ":" + workflow.name + " ";
  return ids;
}

TEST(WorkflowStore, ListsInRegistrationOrderAndReplacesSameIdInPlace) {
  WorkflowStore store;
  store.register_workflows({named("b", "first"), named("a", "second"), named("c", "third")});
  // Registering "a" again must change its name but keep it second, and the size at 3.
  store.register_workflows({named("a", "replaced")});
  EXPECT_EQ(store.size(), 3u);
  EXPECT_EQ(ids_of(store.list()), "b:first a:replaced c:third ");
  EXPECT_EQ(ids_of(store.list()), ids_of(store.list()));
}

TEST(WorkflowStore, EmptyStoreListsNothing) {
  const WorkflowStore store;
  EXPECT_TRUE(store.list().empty());
  EXPECT_EQ(store.find_definition("anything"), nullptr);
}

TEST(WorkflowStore, LooksUpIdsByteForByte) {
  WorkflowStore store;
  store.register_workflows({named("recipe", "r")});
  EXPECT_NE(store.find_definition("recipe"), nullptr);
  // Covers a change of case, a trailing space, a bare prefix and the empty id.
  for (const char* other : {"Recipe", "recipe ", "recip", ""}) {
    EXPECT_EQ(store.find_definition(other), nullptr) << other;
  }
}

TEST(WorkflowStore, RecordsExecutionsOnTheStoredEntryOnly) {
  WorkflowStore store;
  store.register_workflows({named("wf", "w")});
  // Taken before the runs, so the last two checks can show that it keeps its count of 0 while the
  // listed entry reaches 2.
  const auto definition = store.find_definition("wf");
  EXPECT_TRUE(store.record_execution("wf", "2026-01-01T00:00:00+00:00"));
  EXPECT_TRUE(store.record_execution("wf", "2026-01-01T00:00:01+00:00"));
  EXPECT_FALSE(store.record_execution("missing", "x"));

  const auto listed = store.list();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].execution_count, 2u);
  EXPECT_EQ(listed[0].last_execution_utc, "2026-01-01T00:00:01+00:00");
  // A definition handed out earlier is not touched by later runs.
  EXPECT_EQ(definition->execution_count, 0u);
  EXPECT_FALSE(definition->last_execution_utc.has_value());
}

// The text written from kept pieces is the text of the listed workflows,
// before and after runs, for definitions whose strings hold the very keys
// the pieces are cut at.
TEST(WorkflowStore, CompactTextIsTheListAsWrittenAsCountersChange) {
  WorkflowStore store;
  // Inside these strings the quotes are escaped when written, so the key text must not be taken
  // for the real counter fields.
  Workflow tricky = named("tricky", R"(name "execution_count":0,"last_execution_utc":"x")");
  tricky.description = R"("execution_count":7)";
  tricky.created_at = R"(,"last_execution_utc":"<last_execution_utc>")";
  // Here "execution_count" is a genuine, unescaped key, but nested in a node, and its 3 must stay
  // as it is.
  tricky.nodes.push_back(
      {"n1", "node", NodeType::JsonTransform, {{"execution_count", 3}}, 1.5, -2.0});
  tricky.connections.push_back({"n1", "out", "n2", "in"});
  // The byte \xFF isn't valid UTF-8, and dump() would throw on it by default; the `replace`
  // handler used below writes U+FFFD instead.
  Workflow counted = named("counted", "bad \xFF byte");
  counted.execution_count = 41;
  counted.last_execution_utc = "2026-01-01T00:00:00Z";
  store.register_workflows({named("plain", "p"), tricky, counted});

  const auto text = [&store] {
    std::string out;
    store.append_compact(out);
    return out;
  };
  // This first call comes before the runs and the replacement, so the second comparison would
  // expose pieces kept from here that had gone stale.
  EXPECT_EQ(
      text(),
      nlohmann::json(store.list()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  // "tricky" goes from 0 to 2 runs and "counted" from 41 to 42, so counters starting at zero and
  // above it both change.
  for (const char* id : {"tricky", "counted", "tricky"})
    store.record_execution(id, std::string("2026-12-17T10:00:00.") + id + "Z");
  store.register_workflows({named("plain", "replaced after a listing")});
  EXPECT_EQ(
      text(),
      nlohmann::json(store.list()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));

  const WorkflowStore empty;
  std::string out;
  empty.append_compact(out);
  EXPECT_EQ(out, "[]");
}

}  // namespace
}  // namespace tessaly
