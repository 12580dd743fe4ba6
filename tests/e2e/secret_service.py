"""A Secret Service of the tests on a bus of their own: one collection that holds one item and is
locked, and an unlock prompt that waits until the test answers it, as a user would.

It serves what a client reads and stores through libsecret (a plain session, searches, unlocking,
reading and creating items), counts every prompt it opens and keeps the calls it was sent.
"""

import threading

from gi.repository import GLib

from bus_service import BusService

ROOT = "/org/freedesktop/secrets"
COLLECTION = f"{ROOT}/collection/login"
ITEM = f"{COLLECTION}/1"
SESSION = f"{ROOT}/session/1"
PROMPTS = [f"{ROOT}/prompt/{number}" for number in range(1, 5)]

SERVICE_XML = """<node><interface name="org.freedesktop.Secret.Service">
  <method name="OpenSession"><arg direction="in" type="s"/><arg direction="in" type="v"/>
    <arg direction="out" type="v"/><arg direction="out" type="o"/></method>
  <method name="SearchItems"><arg direction="in" type="a{ss}"/>
    <arg direction="out" type="ao"/><arg direction="out" type="ao"/></method>
  <method name="Unlock"><arg direction="in" type="ao"/>
    <arg direction="out" type="ao"/><arg direction="out" type="o"/></method>
  <method name="GetSecrets"><arg direction="in" type="ao"/><arg direction="in" type="o"/>
    <arg direction="out" type="a{o(oayays)}"/></method>
  <method name="ReadAlias"><arg direction="in" type="s"/><arg direction="out" type="o"/></method>
  <property name="Collections" type="ao" access="read"/>
</interface></node>"""
COLLECTION_XML = """<node><interface name="org.freedesktop.Secret.Collection">
  <method name="CreateItem"><arg direction="in" type="a{sv}"/><arg direction="in" type="(oayays)"/>
    <arg direction="in" type="b"/><arg direction="out" type="o"/><arg direction="out" type="o"/></method>
  <method name="SearchItems"><arg direction="in" type="a{ss}"/><arg direction="out" type="ao"/></method>
  <property name="Items" type="ao" access="read"/>
  <property name="Label" type="s" access="read"/>
  <property name="Locked" type="b" access="read"/>
  <property name="Created" type="t" access="read"/>
  <property name="Modified" type="t" access="read"/>
</interface></node>"""
ITEM_XML = """<node><interface name="org.freedesktop.Secret.Item">
  <method name="GetSecret"><arg direction="in" type="o"/><arg direction="out" type="(oayays)"/></method>
  <property name="Locked" type="b" access="read"/>
  <property name="Attributes" type="a{ss}" access="read"/>
  <property name="Label" type="s" access="read"/>
  <property name="Created" type="t" access="read"/>
  <property name="Modified" type="t" access="read"/>
</interface></node>"""
SESSION_XML = """<node><interface name="org.freedesktop.Secret.Session">
  <method name="Close"/>
</interface></node>"""
PROMPT_XML = """<node><interface name="org.freedesktop.Secret.Prompt">
  <method name="Prompt"><arg direction="in" type="s"/></method>
  <method name="Dismiss"/>
  <signal name="Completed"><arg type="b"/><arg type="v"/></signal>
</interface></node>"""


class LockedSecretService(BusService):
    """Owns org.freedesktop.secrets on the bus at `address`, its one item holding `secret`."""

    def __init__(self, address, secret, attributes):
        self._lock = threading.Lock()
        self.secret, self.attributes = secret, dict(attributes)
        self.locked = True
        self.calls = []     # (interface, method) in the order they came
        self.prompts = []   # the prompt paths that were shown, in order
        self._waiting = []  # prompts shown and not yet answered
        objects = {COLLECTION: COLLECTION_XML, ITEM: ITEM_XML, SESSION: SESSION_XML,
                   **{path: PROMPT_XML for path in PROMPTS}}
        super().__init__("org.freedesktop.secrets", ROOT, SERVICE_XML, address=address,
                         more_objects=objects)

    # -- the test's side -----------------------------------------------------------------------

    def waiting_prompts(self):
        with self._lock:
            return list(self._waiting)

    def answer(self, unlock):
        """Answers the waiting prompt as the user would: unlock the keyring, or cancel."""
        with self._lock:
            path = self._waiting.pop(0)
            if unlock:
                self.locked = False
        if unlock:
            changed = GLib.Variant("(sa{sv}as)", ("org.freedesktop.Secret.Item",
                                                  {"Locked": GLib.Variant("b", False)}, []))
            self.emit("org.freedesktop.DBus.Properties", "PropertiesChanged", changed, path=ITEM)
            result = GLib.Variant("(bv)", (False, GLib.Variant("ao", [ITEM])))
        else:
            result = GLib.Variant("(bv)", (True, GLib.Variant("s", "")))
        self.emit("org.freedesktop.Secret.Prompt", "Completed", result, path=path)

    # -- the bus's side ------------------------------------------------------------------------

    def _new_prompt(self):
        with self._lock:
            path = PROMPTS[len(self.prompts) % len(PROMPTS)]
            self.prompts.append(path)
            return path

    def _call(self, connection, sender, path, interface, method, parameters, invocation):
        with self._lock:
            self.calls.append((interface, method))
            locked = self.locked
        if method == "OpenSession":
            algorithm = parameters.unpack()[0]
            if algorithm != "plain":
                invocation.return_dbus_error("org.freedesktop.DBus.Error.NotSupported", "plain only")
                return
            invocation.return_value(GLib.Variant("(vo)", (GLib.Variant("s", ""), SESSION)))
        elif method == "SearchItems" and interface.endswith(".Service"):
            found = ([], [ITEM]) if locked else ([ITEM], [])
            invocation.return_value(GLib.Variant("(aoao)", found))
        elif method == "SearchItems":
            invocation.return_value(GLib.Variant("(ao)", ([ITEM],)))
        elif method == "Unlock":
            if not locked:
                invocation.return_value(GLib.Variant("(aoo)", (parameters.unpack()[0], "/")))
                return
            invocation.return_value(GLib.Variant("(aoo)", ([], self._new_prompt())))
        elif method == "Prompt":
            with self._lock:
                self._waiting.append(path)
            invocation.return_value(None)
        elif method == "Dismiss":
            # A client that gives up on a prompt dismisses it; the service then says it ended.
            invocation.return_value(None)
            with self._lock:
                waiting = path in self._waiting
                if waiting:
                    self._waiting.remove(path)
            if waiting:
                self.bus.emit_signal(None, path, "org.freedesktop.Secret.Prompt", "Completed",
                                     GLib.Variant("(bv)", (True, GLib.Variant("s", ""))))
        elif method == "GetSecrets":
            items = [item for item in parameters.unpack()[0] if item == ITEM and not locked]
            invocation.return_value(GLib.Variant("(a{o(oayays)})", (
                {item: (SESSION, b"", self.secret.encode(), "text/plain") for item in items},)))
        elif method == "GetSecret":
            invocation.return_value(GLib.Variant("((oayays))", ((SESSION, b"", self.secret.encode(),
                                                                 "text/plain"),)))
        elif method == "ReadAlias":
            invocation.return_value(GLib.Variant("(o)", (COLLECTION,)))
        elif method == "CreateItem":
            # A locked collection asks to be unlocked before it takes an item.
            invocation.return_value(GLib.Variant("(oo)", ("/", self._new_prompt() if locked else "/")))
        elif method == "Close":
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def _property(self, connection, sender, path, interface, name):
        with self._lock:
            locked = self.locked
        values = {
            "Collections": GLib.Variant("ao", [COLLECTION]),
            "Items": GLib.Variant("ao", [ITEM]),
            "Label": GLib.Variant("s", "Login" if path == COLLECTION else "Vorn session key"),
            "Locked": GLib.Variant("b", locked),
            "Created": GLib.Variant("t", 0),
            "Modified": GLib.Variant("t", 0),
            "Attributes": GLib.Variant("a{ss}", self.attributes),
        }
        return values.get(name)
