// greet takes its name as a string: a number must not compile.

async function greetByNumber(): Promise<string | undefined> {
  return window.__NATIVE__?.invoke("greet", { name: 5 });
}

void greetByNumber();
