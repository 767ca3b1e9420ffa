// Timers that are cancelled together.
export class TimerGroup {
  private handles = new Set<ReturnType<typeof setTimeout>>();

  after(ms: number, fn: () => void): void {
    const handle = setTimeout(() => {
      this.handles.delete(handle);
      fn();
    }, ms);
    this.handles.add(handle);
  }

  /** Cancels every timer; says whether any was still pending. */
  clear(): boolean {
    const pending = this.handles.size > 0;
    this.handles.forEach(clearTimeout);
    this.handles.clear();
    return pending;
  }
}
