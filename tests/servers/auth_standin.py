#!/usr/bin/python3
"""Loopback stand-in of the Supabase auth endpoints used by the browser client (v2).

Serves plain HTTP on a loopback address. It plays both the auth service and the
identity provider: /auth/v1/authorize sends the browser to a small consent page
of the "provider", whose decision redirects to `redirect_to` with `?code=...`
(PKCE) or with tokens in the fragment (implicit flow), or with
`error=access_denied` when the user refuses.

Endpoints:
  GET  /auth/v1/authorize                 provider=google, redirect_to, code_challenge(_method)
  GET  /auth/v1/authorize/consent         flow=ID [&decision=allow|deny]  (POST form too)
  POST /auth/v1/token?grant_type=pkce     {"auth_code", "code_verifier"}
  POST /auth/v1/token?grant_type=refresh_token  {"refresh_token"}  (rotates)
  GET  /auth/v1/user                      Authorization: Bearer <access token>
  POST /auth/v1/logout[?scope=global|local|others]  Bearer; 204
  GET  /avatar.png                        the test user's picture
  GET|POST /__control                     test control (see README.md)

Only "ready" is written to stdout; nothing that is a token, a code or a
session is ever printed.
"""

import argparse
import base64
import hashlib
import hmac
import html
import ipaddress
import json
import secrets
import socket
import struct
import sys
import threading
import time
import uuid
import zlib
from datetime import datetime, timezone
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlencode, urlsplit, urlunsplit

from serve_until_stopped import serve_until_stopped

CORS_ALLOWED_HEADERS = (
    "apikey",
    "authorization",
    "content-type",
    "x-client-info",
    "x-supabase-api-version",
)
CORS_ALLOWED_METHODS = "GET, POST, PUT, PATCH, DELETE, OPTIONS"
ENDPOINTS = ("authorize", "consent", "token", "user", "logout")
MODES = ("normal", "slow", "garbage", "down", "error")
# Query parameters that are safe to report through the control endpoint.
REPORTED_PARAMS = (
    "provider",
    "redirect_to",
    "code_challenge_method",
    "access_type",
    "prompt",
    "grant_type",
    "scope",
    "decision",
)
MIN_CHALLENGE_LENGTH = 43
MAX_CHALLENGE_LENGTH = 128


def b64url(data: bytes) -> str:
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode("ascii")


def b64url_decode(text: str) -> bytes:
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def s256_challenge(verifier: str) -> str:
    return b64url(hashlib.sha256(verifier.encode("ascii")).digest())


def iso_time(epoch: float) -> str:
    return (
        datetime.fromtimestamp(epoch, tz=timezone.utc)
        .isoformat(timespec="microseconds")
        .replace("+00:00", "Z")
    )


def is_loopback_host(host: str) -> bool:
    if host == "localhost":
        return True
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return False


def make_png(width: int, height: int, rgb: tuple) -> bytes:
    """A plain single-colour PNG, enough for an avatar image."""

    def chunk(kind: bytes, data: bytes) -> bytes:
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    row = b"\x00" + bytes(rgb) * width
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(row * height))
        + chunk(b"IEND", b"")
    )


class ApiError(Exception):
    """An error answered in the service's JSON error shape."""

    def __init__(self, status: int, error_code: str, msg: str):
        super().__init__(msg)
        self.status = status
        self.error_code = error_code
        self.msg = msg

    def body(self) -> dict:
        return {"code": self.status, "error_code": self.error_code, "msg": self.msg}


class Profile:
    """The one test user that signs in at the provider."""

    def __init__(self, name, email, avatar_url):
        self.name = name
        self.email = email
        self.avatar_url = avatar_url

    def label(self) -> str:
        return self.name or self.email


class AuthState:
    """Flows, sessions and refresh tokens; every access holds `lock`."""

    def __init__(self, args, base_url: str):
        self.lock = threading.Lock()
        self.base_url = base_url
        self.secret = args.jwt_secret.encode("utf-8")
        self.code_ttl = args.code_ttl
        self.token_ttl = args.token_ttl
        self.site_url = args.site_url
        self.allowed_redirects = list(args.allow_redirect or [])
        self.anon_key = args.anon_key
        self.clock_offset = 0.0
        self.started = time.time()
        self.default_avatar = args.avatar_url or base_url + "/avatar.png"
        avatar = None if args.no_avatar else self.default_avatar
        name = None if args.user_without_name else args.user_name
        self.profile = Profile(name, args.user_email, avatar)
        self.flows = {}  # flow id -> dict
        self.codes = {}  # auth code -> flow id
        self.sessions = {}  # session id -> dict
        self.refresh_tokens = {}  # token -> dict(session_id, revoked)
        self.last_sign_in = None
        self.mode = "normal"
        self.mode_endpoints = set(ENDPOINTS)
        self.slow_delay = 3.0
        self.error_status = 500
        self.seen = []

    # -- time ---------------------------------------------------------------
    def now(self) -> float:
        return time.time() + self.clock_offset

    # -- users --------------------------------------------------------------
    def user_id(self) -> str:
        return str(uuid.uuid5(uuid.NAMESPACE_URL, "vorn-standin:" + self.profile.email))

    def provider_subject(self) -> str:
        digest = hashlib.sha256(self.profile.email.encode("utf-8")).hexdigest()
        return str(int(digest[:16], 16))[:21]

    def user_metadata(self) -> dict:
        p = self.profile
        meta = {
            "email": p.email,
            "email_verified": True,
            "iss": "https://accounts.google.com",
            "phone_verified": False,
            "provider_id": self.provider_subject(),
            "sub": self.provider_subject(),
        }
        if p.name:
            meta["full_name"] = p.name
            meta["name"] = p.name
        if p.avatar_url:
            meta["avatar_url"] = p.avatar_url
            meta["picture"] = p.avatar_url
        return meta

    def user_record(self) -> dict:
        created = iso_time(self.started)
        signed_in = iso_time(self.last_sign_in or self.started)
        uid = self.user_id()
        return {
            "id": uid,
            "aud": "authenticated",
            "role": "authenticated",
            "email": self.profile.email,
            "email_confirmed_at": created,
            "phone": "",
            "confirmed_at": created,
            "last_sign_in_at": signed_in,
            "app_metadata": {"provider": "google", "providers": ["google"]},
            "user_metadata": self.user_metadata(),
            "identities": [
                {
                    "identity_id": str(uuid.uuid5(uuid.NAMESPACE_URL, "identity:" + uid)),
                    "id": self.provider_subject(),
                    "user_id": uid,
                    "identity_data": self.user_metadata(),
                    "provider": "google",
                    "last_sign_in_at": signed_in,
                    "created_at": created,
                    "updated_at": signed_in,
                    "email": self.profile.email,
                }
            ],
            "created_at": created,
            "updated_at": signed_in,
            "is_anonymous": False,
        }

    # -- tokens -------------------------------------------------------------
    def sign_jwt(self, claims: dict) -> str:
        header = {"alg": "HS256", "kid": "standin", "typ": "JWT"}
        signing_input = (
            b64url(json.dumps(header, separators=(",", ":")).encode())
            + "."
            + b64url(json.dumps(claims, separators=(",", ":")).encode())
        )
        signature = hmac.new(self.secret, signing_input.encode("ascii"), hashlib.sha256)
        return signing_input + "." + b64url(signature.digest())

    def verify_jwt(self, token: str) -> dict:
        parts = token.split(".")
        if len(parts) != 3:
            raise ApiError(401, "bad_jwt", "invalid JWT: unable to parse or verify signature, token is malformed")
        try:
            header = json.loads(b64url_decode(parts[0]))
            claims = json.loads(b64url_decode(parts[1]))
            signature = b64url_decode(parts[2])
        except (ValueError, UnicodeDecodeError):
            raise ApiError(401, "bad_jwt", "invalid JWT: unable to parse or verify signature, token is malformed")
        expected = hmac.new(self.secret, (parts[0] + "." + parts[1]).encode("ascii"), hashlib.sha256).digest()
        if not isinstance(header, dict) or header.get("alg") != "HS256" or not hmac.compare_digest(signature, expected):
            raise ApiError(401, "bad_jwt", "invalid JWT: unable to parse or verify signature, signature is invalid")
        if not isinstance(claims, dict) or not isinstance(claims.get("exp"), (int, float)):
            raise ApiError(401, "bad_jwt", "invalid JWT: unable to parse or verify signature, token has invalid claims")
        if claims["exp"] <= self.now():
            raise ApiError(401, "bad_jwt", "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired")
        return claims

    def new_session_tokens(self, session_id: str) -> dict:
        now = int(self.now())
        expires_at = now + self.token_ttl
        session = self.sessions[session_id]
        claims = {
            "iss": self.base_url + "/auth/v1",
            "sub": session["user_id"],
            "aud": "authenticated",
            "exp": expires_at,
            "iat": now,
            "email": self.profile.email,
            "phone": "",
            "app_metadata": {"provider": "google", "providers": ["google"]},
            "user_metadata": self.user_metadata(),
            "role": "authenticated",
            "aal": "aal1",
            "amr": [{"method": "oauth", "timestamp": int(session["created"])}],
            "session_id": session_id,
            "is_anonymous": False,
        }
        refresh = secrets.token_urlsafe(18)
        self.refresh_tokens[refresh] = {"session_id": session_id, "revoked": False}
        return {
            "access_token": self.sign_jwt(claims),
            "token_type": "bearer",
            "expires_in": self.token_ttl,
            "expires_at": expires_at,
            "refresh_token": refresh,
            "user": self.user_record(),
        }

    def start_session(self) -> dict:
        session_id = str(uuid.uuid4())
        self.last_sign_in = self.now()
        self.sessions[session_id] = {"user_id": self.user_id(), "created": self.now()}
        tokens = self.new_session_tokens(session_id)
        tokens["provider_token"] = "standin-provider-" + secrets.token_urlsafe(12)
        tokens["provider_refresh_token"] = "standin-provider-refresh-" + secrets.token_urlsafe(12)
        return tokens

    def end_session(self, session_id: str) -> None:
        self.sessions.pop(session_id, None)
        for record in self.refresh_tokens.values():
            if record["session_id"] == session_id:
                record["revoked"] = True

    def session_of_bearer(self, authorization) -> tuple:
        if not authorization or not authorization.lower().startswith("bearer "):
            raise ApiError(401, "no_authorization", "This endpoint requires a valid Bearer token")
        claims = self.verify_jwt(authorization[7:].strip())
        session_id = claims.get("session_id")
        if session_id not in self.sessions:
            raise ApiError(403, "session_not_found", "Session from session_id claim in JWT does not exist")
        return session_id, claims

    def redirect_target(self, requested) -> str:
        if not requested:
            return self.site_url
        if not self.allowed_redirects or any(requested.startswith(p) for p in self.allowed_redirects):
            return requested
        return self.site_url


def with_query(url: str, params: dict, fragment: dict = None) -> str:
    parts = urlsplit(url)
    query = parts.query + ("&" if parts.query else "") + urlencode(params) if params else parts.query
    frag = urlencode(fragment) if fragment else parts.fragment
    return urlunsplit((parts.scheme, parts.netloc, parts.path, query, frag))


CONSENT_PAGE = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<title>Sign in - Test Identity Provider</title>
<style>
body {{ font-family: sans-serif; background: #f1f3f4; margin: 0; }}
main {{ max-width: 420px; margin: 10vh auto; background: #fff; border-radius: 8px; padding: 32px; }}
h1 {{ font-size: 1.4em; }}
form {{ display: inline; }}
button {{ font-size: 1em; padding: 8px 16px; margin: 8px 8px 0 0; }}
</style>
</head>
<body>
<main>
<h1>Choose an account</h1>
<p>to continue to <strong>Vorn</strong></p>
<p id="account">{label} &lt;{email}&gt;</p>
<form method="post" action="/auth/v1/authorize/consent">
<input type="hidden" name="flow" value="{flow}">
<input type="hidden" name="decision" value="allow">
<button id="allow" type="submit">Continue as {label}</button>
</form>
<form method="post" action="/auth/v1/authorize/consent">
<input type="hidden" name="flow" value="{flow}">
<input type="hidden" name="decision" value="deny">
<button id="deny" type="submit">Cancel</button>
</form>
<p><a id="allow-link" href="/auth/v1/authorize/consent?flow={flow}&amp;decision=allow">Continue as {label}</a>
| <a id="deny-link" href="/auth/v1/authorize/consent?flow={flow}&amp;decision=deny">Cancel</a></p>
</main>
</body>
</html>
"""


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "AuthStandin/1"
    state: AuthState = None  # set by main()
    avatar_png = make_png(96, 96, (66, 133, 244))

    # Request lines hold codes and tokens: the access log stays off.
    def log_message(self, format, *args):
        pass

    # -- plumbing -----------------------------------------------------------
    def _split(self):
        parts = urlsplit(self.path)
        return parts.path.rstrip("/") or "/", parse_qs(parts.query, keep_blank_values=True)

    def _endpoint(self, path: str):
        return {
            "/auth/v1/authorize": "authorize",
            "/auth/v1/authorize/consent": "consent",
            "/auth/v1/token": "token",
            "/auth/v1/user": "user",
            "/auth/v1/logout": "logout",
        }.get(path)

    def _record(self, path, query, endpoint, status, received, answered):
        entry = {
            "method": self.command,
            "path": path,
            "endpoint": endpoint,
            "query_keys": sorted(query),
            "params": {k: query[k][0] for k in REPORTED_PARAMS if k in query},
            "headers": sorted({k.lower() for k in self.headers.keys()}),
            "origin": self.headers.get("Origin"),
            "status": status,
            # When the request had been read up to its body, and when its answer had been sent.
            "received": received,
            "answered": answered,
        }
        with self.state.lock:
            self.state.seen.append(entry)

    def _cors_headers(self):
        origin = self.headers.get("Origin")
        if origin:
            self.send_header("Access-Control-Allow-Origin", origin)
            self.send_header("Vary", "Origin")

    def _send(self, status, body=b"", content_type=None, headers=()):
        self.send_response(status)
        self._cors_headers()
        for name, value in headers:
            self.send_header(name, value)
        if content_type:
            self.send_header("Content-Type", content_type)
        if status not in (204, 304):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body and self.command != "HEAD" and status not in (204, 304):
            self.wfile.write(body)
        return status

    def _json(self, status, value, headers=()):
        body = json.dumps(value).encode("utf-8")
        return self._send(status, body, "application/json", headers)

    def _error(self, err: ApiError):
        return self._json(err.status, err.body())

    def _html(self, status, text):
        return self._send(status, text.encode("utf-8"), "text/html; charset=utf-8")

    def _redirect(self, status, location):
        return self._send(status, b"", None, [("Location", location)])

    def _read_body(self) -> bytes:
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def _read_json(self) -> dict:
        raw = self._read_body()
        try:
            value = json.loads(raw or b"{}")
        except ValueError:
            raise ApiError(400, "bad_json", "Could not parse request body as JSON")
        if not isinstance(value, dict):
            raise ApiError(400, "bad_json", "Could not parse request body as JSON")
        return value

    def _check_apikey(self):
        expected = self.state.anon_key
        if not expected:
            return
        given = self.headers.get("apikey")
        if not given:
            raise ApiError(401, "no_api_key", "No API key found in request")
        if not hmac.compare_digest(given.encode(), expected.encode()):
            raise ApiError(401, "invalid_api_key", "Invalid API key")

    def _drop_connection(self):
        self.close_connection = True
        try:
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    # -- dispatch -----------------------------------------------------------
    def do_OPTIONS(self):
        self._handle()

    def do_GET(self):
        self._handle()

    def do_HEAD(self):
        self._handle()

    def do_POST(self):
        self._handle()

    def _handle(self):
        path, query = self._split()
        if path == "/__control":
            self._control()
            return
        endpoint = self._endpoint(path)
        status = None
        received = time.time()
        try:
            if self.command == "OPTIONS":
                status = self._preflight()
                return
            if endpoint:
                with self.state.lock:
                    mode = self.state.mode if endpoint in self.state.mode_endpoints else "normal"
                    delay = self.state.slow_delay
                    error_status = self.state.error_status
                if mode == "down":
                    self._read_body()
                    self._drop_connection()
                    status = 0
                    return
                if mode == "garbage":
                    self._read_body()
                    status = self._send(200, b"<html><body>Bad gateway? \x00\xff", "text/html")
                    return
                if mode == "error":
                    self._read_body()
                    status = self._error(ApiError(error_status, "unexpected_failure",
                                                  "Unexpected failure, please check server logs for more information"))
                    return
                if mode == "slow":
                    time.sleep(delay)
            status = self._route(path, query, endpoint)
        except ApiError as err:
            status = self._error(err)
        finally:
            self._record(path, query, endpoint, status, received, time.time())

    def _preflight(self):
        headers = [
            ("Access-Control-Allow-Methods", CORS_ALLOWED_METHODS),
            ("Access-Control-Allow-Headers", ", ".join(CORS_ALLOWED_HEADERS)),
            ("Access-Control-Max-Age", "86400"),
        ]
        return self._send(204, b"", None, headers)

    def _route(self, path, query, endpoint):
        method = self.command
        if path == "/avatar.png" and method in ("GET", "HEAD"):
            return self._send(200, self.avatar_png, "image/png", [("Cache-Control", "max-age=3600")])
        if endpoint == "authorize" and method in ("GET", "HEAD"):
            return self._authorize(query)
        if endpoint == "consent" and method in ("GET", "HEAD", "POST"):
            return self._consent(query)
        if endpoint == "token" and method == "POST":
            self._check_apikey()
            return self._token(query)
        if endpoint == "user" and method == "GET":
            self._check_apikey()
            return self._user()
        if endpoint == "logout" and method == "POST":
            self._check_apikey()
            return self._logout(query)
        if endpoint:
            raise ApiError(405, "method_not_allowed", "Method not allowed")
        return self._json(404, {"message": "no Route matched with those values"})

    # -- provider road ------------------------------------------------------
    def _authorize(self, query):
        first = {k: v[0] for k, v in query.items()}
        provider = first.get("provider", "")
        if provider != "google":
            raise ApiError(400, "validation_failed", "Unsupported provider: provider is not enabled")
        challenge = first.get("code_challenge", "")
        method = first.get("code_challenge_method", "").lower()
        if bool(challenge) != bool(method):
            raise ApiError(400, "validation_failed", "PKCE flow requires code_challenge_method and code_challenge")
        if method and method not in ("s256", "plain"):
            raise ApiError(400, "validation_failed", "code challenge method not supported")
        if challenge and not MIN_CHALLENGE_LENGTH <= len(challenge) <= MAX_CHALLENGE_LENGTH:
            raise ApiError(400, "validation_failed",
                           "code challenge has to be between %d and %d characters" % (MIN_CHALLENGE_LENGTH, MAX_CHALLENGE_LENGTH))
        state = self.state
        with state.lock:
            flow_id = secrets.token_urlsafe(16)
            state.flows[flow_id] = {
                "challenge": challenge,
                "method": method,
                "redirect_to": state.redirect_target(first.get("redirect_to")),
                "created": state.now(),
                "decided": False,
                "code_issued": None,
            }
        consent = state.base_url + "/auth/v1/authorize/consent?" + urlencode({"flow": flow_id})
        if first.get("skip_http_redirect") == "true":
            return self._json(200, {"url": consent})
        return self._redirect(302, consent)

    def _consent(self, query):
        fields = {k: v[0] for k, v in query.items()}
        if self.command == "POST":
            raw = self._read_body().decode("utf-8", "replace")
            fields.update({k: v[0] for k, v in parse_qs(raw, keep_blank_values=True).items()})
        flow_id = fields.get("flow", "")
        decision = fields.get("decision", "")
        state = self.state
        with state.lock:
            flow = state.flows.get(flow_id)
            if flow is None or flow["decided"]:
                return self._html(400, "<!DOCTYPE html><title>Sign-in request not found</title>"
                                       "<p>This sign-in request is unknown or was already answered.</p>")
            if decision not in ("allow", "deny"):
                p = state.profile
                page = CONSENT_PAGE.format(label=html.escape(p.label()), email=html.escape(p.email),
                                           flow=html.escape(flow_id))
                return self._html(200, page)
            flow["decided"] = True
            target = flow["redirect_to"]
            if decision == "deny":
                state.flows.pop(flow_id, None)
                error = {"error": "access_denied", "error_code": "access_denied",
                         "error_description": "The user denied access to the application"}
                location = with_query(target, error, error)
            elif flow["challenge"]:
                code = str(uuid.uuid4())
                flow["code_issued"] = state.now()
                state.codes[code] = flow_id
                location = with_query(target, {"code": code})
            else:
                state.flows.pop(flow_id, None)
                tokens = state.start_session()
                fragment = {k: tokens[k] for k in ("access_token", "expires_at", "expires_in", "provider_refresh_token",
                                                   "provider_token", "refresh_token", "token_type")}
                location = with_query(target, {}, fragment)
        return self._redirect(303 if self.command == "POST" else 302, location)

    # -- API ----------------------------------------------------------------
    def _token(self, query):
        grant = (query.get("grant_type") or [""])[0]
        body = self._read_json()
        if grant == "pkce":
            return self._json(200, self._exchange_code(body))
        if grant == "refresh_token":
            return self._json(200, self._refresh(body))
        raise ApiError(400, "validation_failed", "unsupported_grant_type")

    def _exchange_code(self, body):
        code = body.get("auth_code")
        verifier = body.get("code_verifier")
        if not isinstance(code, str) or not isinstance(verifier, str) or not code or not verifier:
            raise ApiError(400, "validation_failed",
                           "invalid request: both auth code and code verifier should be non-empty")
        state = self.state
        with state.lock:
            flow_id = state.codes.get(code)
            flow = state.flows.get(flow_id) if flow_id else None
            if flow is None:
                raise ApiError(404, "flow_state_not_found", "invalid flow state, no valid flow state found")
            if state.now() - flow["code_issued"] > state.code_ttl:
                raise ApiError(422, "flow_state_expired", "invalid flow state, flow state has expired")
            expected = s256_challenge(verifier) if flow["method"] == "s256" else verifier
            if not hmac.compare_digest(expected.encode(), flow["challenge"].encode()):
                raise ApiError(400, "bad_code_verifier", "code challenge does not match previously saved code verifier")
            del state.codes[code]
            del state.flows[flow_id]
            return state.start_session()

    def _refresh(self, body):
        token = body.get("refresh_token")
        if not isinstance(token, str) or not token:
            raise ApiError(400, "validation_failed", "refresh_token required")
        state = self.state
        with state.lock:
            record = state.refresh_tokens.get(token)
            if record is None or record["session_id"] not in state.sessions:
                raise ApiError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found")
            if record["revoked"]:
                # A rotated token came back: treat the session as stolen and end it.
                state.end_session(record["session_id"])
                raise ApiError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used")
            record["revoked"] = True
            return state.new_session_tokens(record["session_id"])

    def _user(self):
        state = self.state
        with state.lock:
            state.session_of_bearer(self.headers.get("Authorization"))
            user = state.user_record()
        return self._json(200, user)

    def _logout(self, query):
        scope = (query.get("scope") or ["global"])[0]
        if scope not in ("global", "local", "others"):
            raise ApiError(400, "validation_failed", "Unsupported logout scope %r" % scope)
        state = self.state
        with state.lock:
            session_id, claims = state.session_of_bearer(self.headers.get("Authorization"))
            if scope == "local":
                ended = [session_id]
            else:
                ended = [sid for sid, s in state.sessions.items() if s["user_id"] == claims["sub"]]
                if scope == "others":
                    ended.remove(session_id)
            for sid in ended:
                state.end_session(sid)
        return self._send(204)

    # -- test control -------------------------------------------------------
    def _control(self):
        state = self.state
        try:
            if self.command == "POST":
                self._apply_control(self._read_json())
            elif self.command != "GET":
                raise ApiError(405, "method_not_allowed", "Method not allowed")
        except ApiError as err:
            self._error(err)
            return
        with state.lock:
            report = {
                "mode": state.mode,
                "mode_endpoints": sorted(state.mode_endpoints),
                "clock_offset": state.clock_offset,
                "code_ttl": state.code_ttl,
                "token_ttl": state.token_ttl,
                "active_sessions": len(state.sessions),
                "pending_flows": len(state.flows),
                "user": {"name": state.profile.name, "email": state.profile.email,
                         "avatar_url": state.profile.avatar_url},
                "seen": list(state.seen),
            }
        self._json(200, report)

    def _apply_control(self, cmd):
        state = self.state
        with state.lock:
            if "mode" in cmd:
                if cmd["mode"] not in MODES:
                    raise ApiError(400, "validation_failed", "mode must be one of " + ", ".join(MODES))
                state.mode = cmd["mode"]
                endpoints = cmd.get("endpoints") or list(ENDPOINTS)
                unknown = set(endpoints) - set(ENDPOINTS)
                if unknown:
                    raise ApiError(400, "validation_failed", "unknown endpoints: " + ", ".join(sorted(unknown)))
                state.mode_endpoints = set(endpoints)
            if "delay" in cmd:
                state.slow_delay = float(cmd["delay"])
            if "status" in cmd:
                state.error_status = int(cmd["status"])
            if "advance_clock" in cmd:
                state.clock_offset += float(cmd["advance_clock"])
            if "code_ttl" in cmd:
                state.code_ttl = float(cmd["code_ttl"])
            if "token_ttl" in cmd:
                state.token_ttl = int(cmd["token_ttl"])
            if "user" in cmd:
                user = cmd["user"]
                p = state.profile
                if "email" in user:
                    p.email = user["email"]
                if "name" in user:
                    p.name = user["name"] or None
                if "avatar" in user:
                    p.avatar_url = state.default_avatar if user["avatar"] else None
            if cmd.get("reset_seen"):
                state.seen.clear()


def parse_args(argv):
    parser = argparse.ArgumentParser(description="Loopback stand-in of the Supabase auth endpoints.")
    parser.add_argument("--host", default="127.0.0.1", help="loopback address to listen on")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--user-name", default="Test User")
    parser.add_argument("--user-email", default="test.user@example.com")
    parser.add_argument("--no-avatar", action="store_true", help="the user has no picture")
    parser.add_argument("--user-without-name", action="store_true", help="the user has no full name")
    parser.add_argument("--avatar-url", help="picture address (default: this server's /avatar.png)")
    parser.add_argument("--code-ttl", type=float, default=300.0, help="auth code lifetime in seconds")
    parser.add_argument("--token-ttl", type=int, default=3600, help="access token lifetime in seconds")
    parser.add_argument("--jwt-secret", default="vorn-standin-test-secret-0123456789abcdef")
    parser.add_argument("--anon-key", help="when given, API calls must carry it as `apikey`")
    parser.add_argument("--site-url", default="vorn://oauth/callback",
                        help="redirect target when redirect_to is missing or not allowed")
    parser.add_argument("--allow-redirect", action="append", metavar="PREFIX",
                        help="allowed redirect_to prefix (repeatable; default: any)")
    args = parser.parse_args(argv)
    if not is_loopback_host(args.host):
        parser.error("--host must be a loopback address")
    return args


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    server_class = ThreadingHTTPServer
    if ":" in args.host:
        server_class = type("Server6", (ThreadingHTTPServer,), {"address_family": socket.AF_INET6})
    server = server_class((args.host, args.port), Handler)
    server.daemon_threads = True
    host = "[%s]" % args.host if ":" in args.host else args.host
    Handler.state = AuthState(args, "http://%s:%d" % (host, server.server_address[1]))

    return serve_until_stopped(server)


if __name__ == "__main__":
    sys.exit(main())
