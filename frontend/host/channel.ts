// A page-side channel: passed to a command as an argument, it receives the
// host's numbered messages and hands them on strictly in number order.
import { registerCallback, unregisterCallback } from "./callbacks";

type ChannelMessage<T> = { index: number; message: T; end?: undefined } | { index: number; end: true };

export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;
  private nextIndex = 0;
  private readonly early = new Map<number, T>();
  private endIndex: number | null = null;

  constructor(onmessage: (message: T) => void = () => {}) {
    this.onmessage = onmessage;
    this.id = registerCallback<ChannelMessage<T>>((data) => this.receive(data));
  }

  private receive(data: ChannelMessage<T>): void {
    if (data.end) this.endIndex = data.index;
    else this.early.set(data.index, data.message);
    while (this.early.has(this.nextIndex)) {
      const message = this.early.get(this.nextIndex) as T;
      this.early.delete(this.nextIndex);
      this.nextIndex += 1;
      try {
        this.onmessage(message);
      } catch (error) {
        // One failing handler call must not stall the messages after it.
        console.error(error);
      }
    }
    if (this.endIndex !== null && this.nextIndex === this.endIndex) unregisterCallback(this.id);
  }

  /** How the channel travels as a command argument. */
  toJSON(): { __channel__: number } {
    return { __channel__: this.id };
  }
}
