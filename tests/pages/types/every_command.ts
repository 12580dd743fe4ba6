// A page script that uses every command and the event as the declarations describe them; it
// must compile without a single error.

async function useTheBridge(): Promise<void> {
  const native = window.__NATIVE__;
  if (native === undefined) return;  // a plain browser

  const greeting: string = await native.invoke("greet", { name: "World" });
  const version: string = await native.invoke("get_app_version");
  const sameVersion: string = await globalThis.__NATIVE__!.invoke("get_app_version", {});
  const opened: null = await native.invoke("open_oauth_url", { url: "https://example.com/" });

  const unlisten: () => void = await native.event.listen("oauth-callback", (event) => {
    const payload: string = event.payload;
    const params = new URLSearchParams(payload);
    console.log(event.event, params.has("code"));
  });
  unlisten();

  const unlistenOther = await native.event.listen("custom-event", (event) => {
    const payload: unknown = event.payload;
    console.log(payload);
  });
  unlistenOther();

  try {
    await native.invoke("greet", { name: "" });
  } catch (error) {
    const message = error as VornCommandError;
    console.log(message.startsWith("invalid args"));
  }
  console.log(greeting, version, sameVersion, opened);
}

void useTheBridge();
