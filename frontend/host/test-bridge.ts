// A bridge for tests of the wrappers: records calls, answers from a table,
// and keeps page callbacks the way the host's bridge script does.
import type { HostBridge, InvokeArgs, InvokeOptions } from "./invoke";

export class CallbackBridge implements HostBridge {
  readonly metadata = { currentWindow: { label: "main" }, currentWebview: { label: "main" } };
  readonly calls: { cmd: string; args?: InvokeArgs; options?: InvokeOptions }[] = [];
  readonly callbacks = new Map<number, (data: never) => void>();
  answers: Record<string, (args?: InvokeArgs) => unknown> = {};
  private next = 1;

  async invoke(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<unknown> {
    // What the host would see: the JSON text of the arguments.
    const sent = args === undefined ? undefined : (JSON.parse(JSON.stringify(args)) as InvokeArgs);
    this.calls.push({ cmd, args: sent, options });
    const answer = this.answers[cmd];
    if (!answer) throw `Command ${cmd} not allowed by ACL`;
    return answer(sent);
  }

  transformCallback(fn: (data: never) => void, once = false): number {
    const id = this.next++;
    this.callbacks.set(id, once ? (data) => { this.callbacks.delete(id); fn(data); } : fn);
    return id;
  }

  unregisterCallback(id: number): void {
    this.callbacks.delete(id);
  }

  /** What the host does to deliver an event or a channel message. */
  run(id: number, data: unknown): void {
    this.callbacks.get(id)?.(data as never);
  }
}
