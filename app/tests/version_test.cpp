#include "tessaly_version.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "engine/engine.h"
#include "main/cli.h"
#include "mcp/request_handler.h"
#include "support/mcp_replies.h"

namespace tessaly {
namespace {

using nlohmann::json;

std::string version_option_output() {
  const auto parsed = parse_arguments({"--version"});
  const auto* exit = std::get_if<ParserExit>(&parsed);
  return exit != nullptr ? exit->out : "(a command was chosen)";
}

std::string mcp_server_version() {
  EngineHandle engine = assemble_engine();
  const std::string line =
      mcp::encode_response(mcp::handle_request(engine, {"2.0", json(1), "initialize", {}, {}}));
  return json::parse(line).at("result").at("serverInfo").at("version").get<std::string>();
}

// One version, from project(VERSION): what --version prints, what the
// packages are named after and what the MCP bridge tells its clients. The
// bridge's clients are promised "1.0.0", so changing the project's version
// fails here until the bridge's version is decided on its own.
TEST(Version, IsOneAcrossTheCommandLineAndTheMcpBridge) {
  EXPECT_EQ(version_option_output(), std::string("tessaly-flow ") + kProgramVersion + "\n");
  EXPECT_EQ(mcp_server_version(), kProgramVersion);
  EXPECT_STREQ(kMcpServerVersion, "1.0.0");
}

}  // namespace
}  // namespace tessaly
