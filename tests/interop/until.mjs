// Resolves once `check()` holds: at once, or at the first `event` of the emitter after which it does.
export function until(emitter, event, check) {
  return new Promise((resolve) => {
    if (check()) return resolve();
    const on = () => {
      if (!check()) return;
      emitter.off(event, on);
      resolve();
    };
    emitter.on(event, on);
  });
}
