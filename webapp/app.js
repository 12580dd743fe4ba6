// Demo of the page bridge: a greeting, a notification request and the
// application's version, plus a subscription to a shell event. Outside the
// shell the calls go to a stand-in that only logs, so the demo page can be
// tried in any browser.

const native = globalThis.__NATIVE__;

const invoke = native
  ? (cmd, args) => native.invoke(cmd, args)
  : async (cmd, args) => {
      console.log('Native interface not available - running in browser mode');
      console.log('Command:', cmd, 'Args:', args);
      return `Mock response for ${cmd}`;
    };

// The bridge rejects with a message; some rejections arrive wrapped in an Error.
const reason = (error) => error?.message ?? error;

const setText = (element, text) => {
  if (element) element.textContent = text;
};

const greetBtn = document.getElementById('greetBtn');
const notifyBtn = document.getElementById('notifyBtn');
const versionBtn = document.getElementById('versionBtn');

greetBtn.addEventListener('click', async () => {
  const name = document.getElementById('nameInput').value;
  const result = document.getElementById('greetResult');
  try {
    setText(result, await invoke('greet', { name }));
  } catch (error) {
    setText(result, 'Error: ' + reason(error));
  }
});

notifyBtn.addEventListener('click', async () => {
  try {
    await invoke('send_notification', {
      title: 'Vorn Notification',
      body: 'This is a test notification from your Vorn app!',
    });
    console.log('Notification sent!');
  } catch (error) {
    console.error('Notification error:', error);
  }
});

versionBtn.addEventListener('click', async () => {
  const result = document.getElementById('versionResult');
  try {
    setText(result, 'Version: ' + (await invoke('get_app_version')));
  } catch (error) {
    setText(result, 'Error: ' + reason(error));
  }
});

if (native) {
  // The payload stays out of the console: events may carry private data.
  native.event.listen('custom-event', () => {
    console.log('Received custom event:', '[payload not logged]');
  });
}

document.getElementById('nameInput').addEventListener('keydown', (event) => {
  if (event.key === 'Enter') greetBtn.click();
});
