"""A small W3C WebDriver client over urllib, enough to drive one window."""

import json
import urllib.error
import urllib.request

# The W3C key under which an element reference travels.
ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"


class WebDriverError(Exception):
    """An error answer of the driver: `error` is the W3C error code."""

    def __init__(self, status, error, message):
        super().__init__(f"{status} {error}: {message}")
        self.status = status
        self.error = error
        self.message = message


# The driver listens on loopback: never go through a proxy from the environment.
_opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def _request(method, url, body=None, timeout=60):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(url, data=data, method=method)
    request.add_header("Content-Type", "application/json; charset=utf-8")
    try:
        with _opener.open(request, timeout=timeout) as response:
            payload = response.read()
    except urllib.error.HTTPError as failure:
        payload = failure.read()
        try:
            value = json.loads(payload)["value"]
        except (ValueError, KeyError, TypeError):
            raise WebDriverError(failure.code, "unknown error", payload.decode(errors="replace")) from None
        raise WebDriverError(failure.code, value.get("error"), value.get("message")) from None
    return json.loads(payload)["value"] if payload else None


class Element:
    def __init__(self, session, element_id):
        self._session = session
        self.id = element_id

    def click(self):
        self._session._post(f"element/{self.id}/click", {})

    @property
    def text(self):
        return self._session._get(f"element/{self.id}/text")


class Session:
    """One WebDriver session, i.e. one running browser (or application) with its window."""

    def __init__(self, driver_url, capabilities, timeout=60):
        answer = _request("POST", f"{driver_url}/session",
                          {"capabilities": {"alwaysMatch": capabilities}}, timeout=timeout)
        self._base = f"{driver_url}/session/{answer['sessionId']}"
        self.id = answer["sessionId"]
        self.capabilities = answer["capabilities"]

    def _get(self, path):
        return _request("GET", f"{self._base}/{path}")

    def _post(self, path, body):
        return _request("POST", f"{self._base}/{path}", body)

    def delete(self):
        _request("DELETE", self._base)

    def set_timeouts(self, script_ms=None, page_load_ms=None, implicit_ms=None):
        timeouts = {"script": script_ms, "pageLoad": page_load_ms, "implicit": implicit_ms}
        self._post("timeouts", {k: v for k, v in timeouts.items() if v is not None})

    # Navigation

    def navigate(self, url):
        self._post("url", {"url": url})

    @property
    def url(self):
        return self._get("url")

    @property
    def title(self):
        return self._get("title")

    # Scripts

    def execute(self, script, *args):
        """Runs `script` as a function body in the page and returns its JSON result."""
        return self._post("execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        """Runs `script` as a function body; it answers by calling its last argument."""
        return self._post("execute/async", {"script": script, "args": list(args)})

    def settle(self, expression, *args):
        """Evaluates a JS expression that may give a promise and reports how it settled.

        Gives {"value": v} when it resolves, {"reason": r, "reason_type": typeof r} when it rejects;
        an Error reason is reported by its message.  The arguments are visible as `args`.
        """
        script = (
            "const done = arguments[arguments.length - 1];"
            "const args = Array.from(arguments).slice(0, -1);"
            "new Promise(resolve => resolve(eval(args.shift())))"
            "  .then(value => done({value: value === undefined ? null : value}),"
            "        reason => done({reason: reason instanceof Error ? reason.message : reason,"
            "                        reason_type: reason instanceof Error ? 'Error' : typeof reason}));"
        )
        return self.execute_async(script, expression, *args)

    # Elements

    def find(self, css):
        answer = self._post("element", {"using": "css selector", "value": css})
        return Element(self, answer[ELEMENT_KEY])

    def switch_to_frame(self, element):
        """Later commands act in the document of the frame `element` (an iframe)."""
        self._post("frame", {"id": {ELEMENT_KEY: element.id}})

    def switch_to_top(self):
        self._post("frame", {"id": None})

    # Window

    @property
    def window_rect(self):
        return self._get("window/rect")

    def set_window_rect(self, **rect):
        return self._post("window/rect", rect)
