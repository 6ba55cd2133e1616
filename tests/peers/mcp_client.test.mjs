// The MCP bridge against the official TypeScript client: it launches
// `tessaly-flow mcp`, completes the handshake, lists the tools, calls each one
// and sees the execution error for an unknown workflow.
//
// Environment: TESSALY_PROGRAM (the built binary), TESSALY_ARTIFACTS (a folder
// for the transcript). Exits non-zero on the first failed check.

import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { McpError } from '@modelcontextprotocol/sdk/types.js';

const program = process.env.TESSALY_PROGRAM;
const artifacts = process.env.TESSALY_ARTIFACTS ?? path.resolve('artifacts');
const kRequestTimeoutMs = 10_000;
const kWholeTestTimeoutMs = 60_000;

const kToolNames = [
  'corvane_status',
  'corvane_list_workflows',
  'corvane_run_workflow',
  'corvane_trigger_webhook',
  'corvane_organize_files',
  'corvane_list_recipes',
];

const transcript = [];
const requestOptions = { timeout: kRequestTimeoutMs };

// Calls a tool and returns its text parsed as JSON, after checking the shape
// of the content.
async function callTool(client, name, args) {
  const result = await client.callTool({ name, arguments: args }, undefined, requestOptions);
  transcript.push({ call: name, arguments: args, result });
  assert.equal(result.isError, undefined, `${name} is not a tool error`);
  assert.equal(result.content.length, 1, `${name} has one content item`);
  assert.equal(result.content[0].type, 'text');
  return JSON.parse(result.content[0].text);
}

async function main() {
  assert.ok(program, 'TESSALY_PROGRAM names the built binary');

  const transport = new StdioClientTransport({ command: program, args: ['mcp'], stderr: 'pipe' });
  let stderr = '';
  transport.stderr.on('data', (chunk) => { stderr += chunk; });

  const client = new Client({ name: 'tessaly-peer-test', version: '1.0.0' });
  await client.connect(transport, requestOptions);
  try {
    assert.deepEqual(client.getServerVersion(), { name: 'tessaly-corvane-mcp', version: '1.0.0' });
    assert.deepEqual(client.getServerCapabilities(), { tools: {} });

    // Hosts health-check their servers with ping.
    assert.deepEqual(await client.ping(requestOptions), {});

    const { tools } = await client.listTools(undefined, requestOptions);
    transcript.push({ listTools: tools });
    assert.deepEqual(tools.map((tool) => tool.name), kToolNames);
    const run = tools[2];
    assert.deepEqual(run.inputSchema.required, ['workflow_id']);
    assert.deepEqual(Object.keys(run.inputSchema.properties), ['payload', 'workflow_id']);
    assert.deepEqual(tools[3].inputSchema.required, ['path', 'body']);

    const status = await callTool(client, 'corvane_status', {});
    assert.equal(status.telemetry.system_state, 'ACTIVE_TESSALY_NODE');

    const workflows = await callTool(client, 'corvane_list_workflows', {});
    assert.equal(workflows.length, 5);
    assert.deepEqual(Object.keys(workflows[0]).slice(0, 3), ['id', 'name', 'description']);

    const result = await callTool(client, 'corvane_run_workflow', {
      workflow_id: workflows[0].id,
      payload: { amount: 3500, customer: 'Peer Co' },
    });
    assert.equal(result.workflow_id, workflows[0].id);
    assert.equal(result.success, true);
    assert.match(result.execution_id, /^exec_[0-9a-f]{32}$/);
    assert.deepEqual(result.steps[0].input_data, { amount: 3500, customer: 'Peer Co' });

    const defaulted = await callTool(client, 'corvane_run_workflow', { workflow_id: workflows[0].id });
    assert.deepEqual(defaulted.steps[0].input_data, { amount: 1500 });

    const receipt = await callTool(client, 'corvane_trigger_webhook', { path: '/webhook/orders', body: { n: 1 } });
    assert.equal(receipt.path, '/webhook/orders');
    assert.match(receipt.event_id, /^evt_[0-9a-f]{32}$/);

    const report = await callTool(client, 'corvane_organize_files', { directory: 'Desktop' });
    assert.equal(report.monitored_directory, 'Desktop');

    const recipes = await callTool(client, 'corvane_list_recipes', {});
    assert.equal(recipes.length, 5);

    // The run above is visible to later calls.
    const after = await callTool(client, 'corvane_status', {});
    assert.equal(after.telemetry.total_executions, 2);

    await assert.rejects(
      client.callTool({ name: 'corvane_run_workflow', arguments: { workflow_id: 'no_such_flow' } },
                      undefined, requestOptions),
      (error) => {
        transcript.push({ unknownWorkflow: { code: error.code, message: error.message } });
        assert.ok(error instanceof McpError);
        assert.equal(error.code, -32603);
        assert.equal(error.message, "MCP error -32603: Execution error: Workflow 'no_such_flow' not found");
        return true;
      });

    await assert.rejects(
      client.callTool({ name: 'corvane_nope', arguments: {} }, undefined, requestOptions),
      (error) => error instanceof McpError && error.code === -32601 &&
                 error.message === 'MCP error -32601: Method not found: corvane_nope');
  } finally {
    await client.close();
  }
  assert.equal(stderr, '', 'the bridge writes nothing on standard error');
}

const watchdog = setTimeout(() => {
  console.error(`mcp_client: no result after ${kWholeTestTimeoutMs} ms`);
  process.exit(1);
}, kWholeTestTimeoutMs);

try {
  await main();
  console.log('mcp_client: ok');
} catch (error) {
  console.error('mcp_client: FAILED');
  console.error(error);
  process.exitCode = 1;
} finally {
  clearTimeout(watchdog);
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(path.join(artifacts, 'mcp_client_transcript.json'), JSON.stringify(transcript, null, 2));
}
