"""The certificate script and the HTTPS stand-in of the demo remote application."""

import http.client
import json
import os
import shutil
import ssl
import subprocess
from datetime import datetime

import pytest

from standin_process import RemoteStandin

HERE = os.path.dirname(os.path.abspath(__file__))
MAKE_CERT = os.path.join(HERE, "make-cert")


def openssl(*args, stdin=None):
    return subprocess.run(["openssl", *args], input=stdin, capture_output=True, text=True, check=True).stdout


@pytest.fixture(scope="module")
def cert_dir(tmp_path_factory):
    directory = tmp_path_factory.mktemp("cert")
    subprocess.run([MAKE_CERT, str(directory)], check=True)
    return str(directory)


@pytest.fixture
def remote(cert_dir):
    with RemoteStandin(cert_dir) as standin:
        yield standin


# -- make-cert ---------------------------------------------------------------

def test_certificate_covers_loopback_names_for_825_days_with_a_private_key(cert_dir):
    cert = os.path.join(cert_dir, "cert.pem")
    key = os.path.join(cert_dir, "key.pem")
    text = openssl("x509", "-in", cert, "-noout", "-ext", "subjectAltName,basicConstraints")
    assert "IP Address:127.0.0.1" in text and "DNS:localhost" in text
    assert "CA:FALSE" in text

    dates = dict(line.split("=", 1) for line in openssl("x509", "-in", cert, "-noout", "-dates").split("\n") if line)
    parse = lambda value: datetime.strptime(value, "%b %d %H:%M:%S %Y %Z")  # noqa: E731
    assert (parse(dates["notAfter"]) - parse(dates["notBefore"])).days == 825

    assert os.stat(key).st_mode & 0o077 == 0
    assert openssl("x509", "-in", cert, "-noout", "-pubkey") == openssl("pkey", "-in", key, "-pubout")


def test_certificate_is_made_only_when_missing(tmp_path):
    subprocess.run([MAKE_CERT, str(tmp_path)], check=True)
    first = (tmp_path / "cert.pem").read_bytes()

    subprocess.run([MAKE_CERT, str(tmp_path)], check=True)
    assert (tmp_path / "cert.pem").read_bytes() == first

    (tmp_path / "key.pem").unlink()
    subprocess.run([MAKE_CERT, str(tmp_path)], check=True)
    assert (tmp_path / "cert.pem").read_bytes() != first
    assert sorted(p.name for p in tmp_path.iterdir()) == ["cert.pem", "key.pem"]


def test_certificate_script_wants_one_folder():
    assert subprocess.run([MAKE_CERT], capture_output=True).returncode == 2


# -- the remote application --------------------------------------------------

def get(standin, path, server_name="127.0.0.1", context=None):
    context = context or ssl.create_default_context(cafile=os.path.join(standin_cert_dir(standin), "cert.pem"))
    conn = http.client.HTTPSConnection(server_name, standin.port, context=context, timeout=15)
    try:
        conn.request("GET", path)
        response = conn.getresponse()
        return response.status, response.getheader("Content-Type"), response.read().decode()
    finally:
        conn.close()


def standin_cert_dir(standin):
    return os.path.dirname(standin.extra_args[standin.extra_args.index("--cert") + 1])


@pytest.mark.parametrize("server_name", ["127.0.0.1", "localhost"])
def test_demo_page_is_served_over_verified_https(remote, server_name):
    status, content_type, page = get(remote, "/", server_name)
    assert status == 200 and content_type.startswith("text/html")
    assert "<title>Vorn Remote Demo</title>" in page
    assert "Vorn demo remote application" in page
    assert 'href="vorn-app://localhost/launcher.html"' in page
    assert 'href="vorn-app://localhost/login.html"' in page
    assert 'href="/other"' in page and '<script src="/demo.js"></script>' in page


def test_other_pages_script_and_unknown_paths(remote):
    status, _, other = get(remote, "/other")
    assert status == 200 and 'href="/"' in other and '<script src="/demo.js"></script>' in other
    status, content_type, _ = get(remote, "/demo.js")
    assert status == 200 and content_type.startswith("text/javascript")
    assert get(remote, "/nowhere")[0] == 404
    seen = json.loads(get(remote, "/__control")[2])["seen"]
    assert seen == ["/other", "/demo.js", "/nowhere"]


def test_untrusting_client_is_refused_and_server_goes_on(remote):
    with pytest.raises(ssl.SSLCertVerificationError):
        get(remote, "/", context=ssl.create_default_context())
    assert get(remote, "/")[0] == 200


def test_stops_on_sigterm(remote):
    assert remote.stop() == 0
    assert remote.output.strip() == "ready"


# -- the page script, run under Node with a minimal document ------------------

DRIVER = r"""
const vm = require('node:vm');
const [script, bridgeKind] = process.argv.slice(1);
const elements = {};
for (const id of ['bridge-status', 'app-version', 'greeting']) elements[id] = { textContent: '' };
const body = { dataset: { state: 'loading' } };
const answers = {
  get_app_version: () => '2.0.0',
  greet: (args) => `Hello, ${args.name}! Welcome to Vorn`,
};
const bridges = {
  none: undefined,
  answers: { invoke: async (command, args) => answers[command](args) },
  rejects: {
    invoke: (command, args) => command === 'greet'
      ? Promise.reject(new Error('Command greet not found')) : Promise.resolve(answers[command](args)),
  },
  throws: { invoke: () => { throw new Error('bridge is broken'); } },
  markup: { invoke: async (command) => (command === 'greet' ? '<b>bold</b>' : '2.0.0') },
};
const window = { __NATIVE__: bridges[bridgeKind] };
const context = vm.createContext({ window, document: { body, getElementById: (id) => elements[id] }, Promise });
vm.runInContext(require('node:fs').readFileSync(script, 'utf8'), context);
(function wait(turns) {
  if (body.dataset.state === 'done' || turns === 0) {
    const shown = Object.fromEntries(Object.entries(elements).map(([id, el]) => [id, el.textContent]));
    process.stdout.write(JSON.stringify({ state: body.dataset.state, shown }));
  } else {
    setImmediate(() => wait(turns - 1));
  }
})(1000);
"""


@pytest.mark.skipif(shutil.which("node") is None, reason="node is missing")
@pytest.mark.parametrize("bridge, status, version, greeting", [
    ("none", "not available", "unavailable", "unavailable"),
    ("answers", "available", "2.0.0", "Hello, Remote Demo! Welcome to Vorn"),
    ("rejects", "available", "2.0.0", "Error: Command greet not found"),
    ("throws", "available", "Error: bridge is broken", "Error: bridge is broken"),
    ("markup", "available", "2.0.0", "<b>bold</b>"),
])
def test_demo_script_shows_the_bridge_answers_as_text(remote, tmp_path, bridge, status, version, greeting):
    script = tmp_path / "demo.js"
    script.write_text(get(remote, "/demo.js")[2])
    result = subprocess.run(["node", "-e", DRIVER, str(script), bridge], capture_output=True, text=True,
                            timeout=60, check=True)
    report = json.loads(result.stdout)
    assert report["state"] == "done"
    assert report["shown"] == {"bridge-status": status, "app-version": version, "greeting": greeting}
