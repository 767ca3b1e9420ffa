// Runs the stand-in service on 127.0.0.1 until it is told to stop (`make run`).
// usage: serve --state <file> [--port <n>] [--url-file <file>]
// The address it listens on is written to --url-file once it answers.
import { writeFileSync } from "node:fs";
import { parseArgs } from "node:util";
import { startTestService } from "./test-service";

const { values } = parseArgs({
  options: {
    state: { type: "string" },
    port: { type: "string", default: "0" },
    "url-file": { type: "string" },
  },
});

const port = Number(values.port);
if (!values.state || !Number.isInteger(port) || port < 0 || port > 65535) {
  console.error("usage: serve --state <file> [--port <n>] [--url-file <file>]");
  process.exit(2);
}

// A month, so that a writer is not sent back to the sign-in view every hour.
const service = await startTestService({ port, stateFile: values.state, record: false, tokenSeconds: 30 * 24 * 3600 });
if (values["url-file"]) writeFileSync(values["url-file"], `${service.url}\n`);
console.log(`web service stand-in at ${service.url}, accounts in ${values.state}`);

const stop = () => {
  void service.close().finally(() => process.exit(0));
};
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
process.on("SIGHUP", stop);
