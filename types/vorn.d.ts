// Types of the bridge that Vorn gives the pages of its window: `window.__NATIVE__`.
//
// The bridge exists in top-level pages of the application origin (vorn-app://localhost) and of
// the remote web application; elsewhere, and in a plain browser, `__NATIVE__` is undefined.
// Reference this file from a page's scripts (`/// <reference path="vorn.d.ts" />`, or list it in
// `files` of a tsconfig.json or jsconfig.json) to have an editor check the calls.

/** The commands that Vorn answers, with their arguments and results. */
interface VornCommands {
  /** Answers "Hello, {name}! Welcome to Vorn", `name` exactly as given. */
  greet: { args: { name: string }; result: string };
  /** Answers the application's version, for example "2.0.0"; the arguments are ignored. */
  get_app_version: { args: { [key: string]: unknown } | undefined; result: string };
  /**
   * Opens `url` in the user's default browser and resolves with `null` once the browser has
   * been started. Rejects with "Failed to open browser: …" when it cannot be started.
   */
  open_oauth_url: { args: { url: string }; result: null };
}

/** The events that Vorn emits to pages, with their payloads. */
interface VornEvents {
  /**
   * The sign-in result that came back through a `vorn://` link: the link's fragment, or its
   * query when it has no fragment, without the leading "#" or "?" and still percent-encoded.
   */
  "oauth-callback": string;
}

/** What an event handler receives. */
interface VornEvent<Payload> {
  /** The event's name. */
  event: string;
  /** The event's JSON payload. */
  payload: Payload;
}

/** Ends a subscription; calling it again does nothing. */
type VornUnlisten = () => void;

interface VornNative {
  /**
   * Calls a command of the shell. The promise is rejected with a message string (not an
   * `Error`): "Command {command} not found", "invalid args `{key}` for command `{command}`: …",
   * or the command's own failure.
   */
  invoke(command: "greet", args: VornCommands["greet"]["args"]): Promise<string>;
  invoke(command: "get_app_version", args?: VornCommands["get_app_version"]["args"]): Promise<string>;
  invoke(command: "open_oauth_url", args: VornCommands["open_oauth_url"]["args"]): Promise<null>;

  readonly event: {
    /**
     * Calls `handler` for each event of that name until the returned function is called or the
     * page is left. Events are not queued: one emitted before the promise resolves is not seen.
     * The promise is rejected with a message string when the name holds characters other than
     * letters, digits, "-", "/", ":" and "_".
     */
    listen<Name extends keyof VornEvents>(
      event: Name,
      handler: (event: VornEvent<VornEvents[Name]>) => void,
    ): Promise<VornUnlisten>;
    /** Events of other names: Vorn emits none, but a page may listen under any valid name. */
    listen(event: string, handler: (event: VornEvent<unknown>) => void): Promise<VornUnlisten>;
  };
}

/** How a command's promise is rejected: with the message alone. */
type VornCommandError = string;

/** Vorn's bridge, also reached as `window.__NATIVE__`; undefined outside Vorn and in frames. */
declare var __NATIVE__: VornNative | undefined;
