"""The auth stand-in, driven as a real process over loopback HTTP."""

import base64
import hashlib
import hmac
import json
import os
import secrets
import shutil
import subprocess
from urllib.parse import parse_qs, urlencode, urlsplit

import pytest

from standin_process import call

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT_ROOT = os.path.dirname(os.path.dirname(HERE))
CALLBACK = "vorn://oauth/callback"
DEFAULT_SECRET = "vorn-standin-test-secret-0123456789abcdef"


def b64url(data: bytes) -> str:
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def b64url_decode(text: str) -> bytes:
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def new_verifier() -> str:
    return b64url(secrets.token_bytes(32))


def challenge_of(verifier: str, method: str) -> str:
    if method.lower() == "plain":
        return verifier
    return b64url(hashlib.sha256(verifier.encode()).digest())


def path_of(url: str) -> str:
    parts = urlsplit(url)
    return parts.path + ("?" + parts.query if parts.query else "")


def authorize(auth, verifier=None, method="s256", decision="allow", redirect_to=CALLBACK, extra=None):
    """Walks the provider road like a browser; returns the final redirect address."""
    params = {"provider": "google", "redirect_to": redirect_to}
    if verifier:
        params.update(code_challenge=challenge_of(verifier, method), code_challenge_method=method)
    params.update(extra or {})
    first = call(auth.url, "GET", "/auth/v1/authorize?" + urlencode(params))
    assert first.status == 302, first.body
    consent = first.header("location")
    assert consent.startswith(auth.url + "/auth/v1/authorize/consent?")
    final = call(auth.url, "GET", path_of(consent) + "&decision=" + decision)
    assert final.status == 302
    return final.header("location")


def code_from(location: str) -> str:
    assert location.startswith(CALLBACK + "?")
    return parse_qs(urlsplit(location).query)["code"][0]


def exchange(auth, code, verifier, headers=None):
    return call(auth.url, "POST", "/auth/v1/token?grant_type=pkce",
                body={"auth_code": code, "code_verifier": verifier}, headers=headers)


def signed_in_session(auth) -> dict:
    verifier = new_verifier()
    response = exchange(auth, code_from(authorize(auth, verifier)), verifier)
    assert response.status == 200, response.body
    return response.json()


def refresh(auth, token):
    return call(auth.url, "POST", "/auth/v1/token?grant_type=refresh_token", body={"refresh_token": token})


def get_user(auth, access_token):
    return call(auth.url, "GET", "/auth/v1/user", headers={"Authorization": "Bearer " + access_token})


def assert_error(response, status, error_code):
    assert response.status == status, response.body
    body = response.json()
    assert body["code"] == status
    assert body["error_code"] == error_code
    assert isinstance(body["msg"], str) and body["msg"]


# -- PKCE exchange ----------------------------------------------------------

@pytest.mark.parametrize("method", ["s256", "S256", "plain"])
def test_pkce_sign_in_gives_session_with_signed_access_token(auth, method):
    verifier = new_verifier()
    location = authorize(auth, verifier, method, extra={"access_type": "offline", "prompt": "consent"})
    response = exchange(auth, code_from(location), verifier)

    assert response.status == 200, response.body
    session = response.json()
    assert session["token_type"] == "bearer"
    assert session["refresh_token"]
    user = session["user"]
    assert user["aud"] == "authenticated"
    assert user["email"] == "test.user@example.com"
    assert user["app_metadata"] == {"provider": "google", "providers": ["google"]}
    assert user["user_metadata"]["full_name"] == "Test User"
    assert user["user_metadata"]["avatar_url"] == auth.url + "/avatar.png"
    assert user["identities"][0]["provider"] == "google"

    header, payload, signature = session["access_token"].split(".")
    expected = hmac.new(DEFAULT_SECRET.encode(), (header + "." + payload).encode(), hashlib.sha256).digest()
    assert b64url_decode(signature) == expected
    claims = json.loads(b64url_decode(payload))
    assert (claims["sub"], claims["email"], claims["role"]) == (user["id"], user["email"], "authenticated")
    assert claims["exp"] == session["expires_at"]
    assert claims["exp"] - claims["iat"] == session["expires_in"]

    seen = [e for e in auth.report()["seen"] if e["endpoint"] == "authorize"]
    assert seen[0]["params"]["access_type"] == "offline" and seen[0]["params"]["prompt"] == "consent"


def test_wrong_verifier_is_refused_and_right_one_still_works(auth):
    verifier = new_verifier()
    code = code_from(authorize(auth, verifier))
    assert_error(exchange(auth, code, new_verifier()), 400, "bad_code_verifier")
    assert exchange(auth, code, verifier).status == 200


def test_code_is_single_use(auth):
    verifier = new_verifier()
    code = code_from(authorize(auth, verifier))
    assert exchange(auth, code, verifier).status == 200
    assert_error(exchange(auth, code, verifier), 404, "flow_state_not_found")


@pytest.mark.parametrize("advance, status", [(30, 200), (61, 422)])
def test_code_expires_after_its_lifetime(start_auth, advance, status):
    auth = start_auth("--code-ttl", "60")
    verifier = new_verifier()
    code = code_from(authorize(auth, verifier))
    auth.control(advance_clock=advance)
    response = exchange(auth, code, verifier)
    if status == 200:
        assert response.status == 200, response.body
    else:
        assert_error(response, 422, "flow_state_expired")


@pytest.mark.parametrize("body, status, error_code", [
    ({"auth_code": "", "code_verifier": "x" * 43}, 400, "validation_failed"),
    ({"auth_code": "00000000-0000-0000-0000-000000000000"}, 400, "validation_failed"),
    ({"auth_code": "00000000-0000-0000-0000-000000000000", "code_verifier": "x" * 43}, 404, "flow_state_not_found"),
])
def test_malformed_or_unknown_exchange_is_refused(auth, body, status, error_code):
    response = call(auth.url, "POST", "/auth/v1/token?grant_type=pkce", body=body)
    assert_error(response, status, error_code)


def test_unknown_grant_type_and_bad_json_are_refused(auth):
    assert_error(call(auth.url, "POST", "/auth/v1/token?grant_type=password", body={}), 400, "validation_failed")
    assert_error(call(auth.url, "POST", "/auth/v1/token?grant_type=pkce", raw_body=b"{not json"), 400, "bad_json")


# -- provider road ----------------------------------------------------------

def test_refusal_redirects_with_access_denied(auth):
    location = authorize(auth, new_verifier(), decision="deny")
    parts = urlsplit(location)
    assert location.startswith(CALLBACK + "?")
    for params in (parse_qs(parts.query), parse_qs(parts.fragment)):
        assert params["error"] == ["access_denied"]
        assert params["error_description"][0]
        assert "code" not in params


def test_consent_page_offers_both_choices_and_accepts_a_posted_form(auth):
    verifier = new_verifier()
    params = {"provider": "google", "redirect_to": CALLBACK,
              "code_challenge": challenge_of(verifier, "s256"), "code_challenge_method": "s256"}
    consent = call(auth.url, "GET", "/auth/v1/authorize?" + urlencode(params)).header("location")
    page = call(auth.url, "GET", path_of(consent))
    assert page.status == 200 and page.header("content-type").startswith("text/html")
    assert b"Continue as Test User" in page.body and b"Cancel" in page.body

    flow = parse_qs(urlsplit(consent).query)["flow"][0]
    posted = call(auth.url, "POST", "/auth/v1/authorize/consent",
                  raw_body=urlencode({"flow": flow, "decision": "allow"}).encode(),
                  headers={"Content-Type": "application/x-www-form-urlencoded"})
    assert posted.status == 303
    assert exchange(auth, code_from(posted.header("location")), verifier).status == 200
    # A request is answered once.
    assert call(auth.url, "GET", path_of(consent) + "&decision=allow").status == 400


@pytest.mark.parametrize("params", [
    {"provider": "github", "redirect_to": CALLBACK},
    {"provider": "google", "code_challenge": "a" * 43},
    {"provider": "google", "code_challenge_method": "s256"},
    {"provider": "google", "code_challenge": "a" * 42, "code_challenge_method": "s256"},
    {"provider": "google", "code_challenge": "a" * 43, "code_challenge_method": "md5"},
])
def test_authorize_refuses_bad_requests(auth, params):
    assert_error(call(auth.url, "GET", "/auth/v1/authorize?" + urlencode(params)), 400, "validation_failed")


def test_skip_http_redirect_answers_the_provider_address_as_json(auth):
    response = call(auth.url, "GET", "/auth/v1/authorize?provider=google&skip_http_redirect=true")
    assert response.status == 200
    assert response.json()["url"].startswith(auth.url + "/auth/v1/authorize/consent?flow=")


def test_without_challenge_tokens_come_in_the_fragment(auth):
    location = authorize(auth, verifier=None)
    parts = urlsplit(location)
    assert parts.query == ""
    fragment = parse_qs(parts.fragment)
    assert fragment["token_type"] == ["bearer"] and fragment["refresh_token"][0]
    assert get_user(auth, fragment["access_token"][0]).status == 200


def test_redirect_outside_the_allow_list_falls_back_to_the_site_url(start_auth):
    auth = start_auth("--allow-redirect", "vorn://", "--site-url", "vorn://oauth/callback")
    location = authorize(auth, new_verifier(), redirect_to="https://attacker.invalid/steal")
    assert location.startswith(CALLBACK + "?code=")
    kept = authorize(auth, new_verifier(), redirect_to="vorn://oauth/callback?x=1")
    assert kept.startswith("vorn://oauth/callback?x=1&code=")


# -- refresh, user, logout --------------------------------------------------

def test_refresh_rotates_and_reuse_ends_the_session(auth):
    session = signed_in_session(auth)
    rotated = refresh(auth, session["refresh_token"])
    assert rotated.status == 200, rotated.body
    new = rotated.json()
    assert new["refresh_token"] != session["refresh_token"]
    assert new["user"]["id"] == session["user"]["id"]
    assert get_user(auth, new["access_token"]).status == 200

    assert_error(refresh(auth, session["refresh_token"]), 400, "refresh_token_already_used")
    assert_error(get_user(auth, new["access_token"]), 403, "session_not_found")
    assert_error(refresh(auth, new["refresh_token"]), 400, "refresh_token_not_found")


def test_unknown_refresh_token_is_refused(auth):
    assert_error(refresh(auth, "not-a-token"), 400, "refresh_token_not_found")


def forged_token(access_token):
    header, payload, _ = access_token.split(".")
    return header + "." + payload + "." + b64url(b"\x00" * 32)


@pytest.mark.parametrize("make_header, status, error_code", [
    (lambda token: None, 401, "no_authorization"),
    (lambda token: "Basic " + token, 401, "no_authorization"),
    (lambda token: "Bearer not.a.jwt", 401, "bad_jwt"),
    (lambda token: "Bearer garbage", 401, "bad_jwt"),
    (lambda token: "Bearer " + forged_token(token), 401, "bad_jwt"),
])
def test_user_needs_a_valid_bearer_token(auth, make_header, status, error_code):
    session = signed_in_session(auth)
    value = make_header(session["access_token"])
    headers = {"Authorization": value} if value else {}
    assert_error(call(auth.url, "GET", "/auth/v1/user", headers=headers), status, error_code)


def test_user_answers_the_signed_in_user_until_the_token_expires(auth):
    session = signed_in_session(auth)
    response = get_user(auth, session["access_token"])
    assert response.status == 200
    assert response.json() == session["user"]
    auth.control(advance_clock=session["expires_in"] + 1)
    assert_error(get_user(auth, session["access_token"]), 401, "bad_jwt")


@pytest.mark.parametrize("scope, first_alive, second_alive", [
    (None, False, False),
    ("global", False, False),
    ("local", False, True),
    ("others", True, False),
])
def test_logout_revokes_sessions_by_scope(auth, scope, first_alive, second_alive):
    first, second = signed_in_session(auth), signed_in_session(auth)
    path = "/auth/v1/logout" + ("?scope=" + scope if scope else "")
    response = call(auth.url, "POST", path, headers={"Authorization": "Bearer " + first["access_token"]})
    assert response.status == 204 and response.body == b""
    for session, alive in ((first, first_alive), (second, second_alive)):
        assert (get_user(auth, session["access_token"]).status == 200) == alive
        assert (refresh(auth, session["refresh_token"]).status == 200) == alive


# -- CORS, API key, user options ---------------------------------------------

@pytest.mark.parametrize("origin", ["vorn-app://localhost", "http://127.0.0.1:8080"])
def test_cors_preflight_and_response_echo_the_origin(auth, origin):
    preflight = call(auth.url, "OPTIONS", "/auth/v1/token?grant_type=pkce", headers={
        "Origin": origin,
        "Access-Control-Request-Method": "POST",
        "Access-Control-Request-Headers": "apikey,authorization,content-type,x-client-info,x-supabase-api-version",
    })
    assert preflight.status in (200, 204)
    assert preflight.header("access-control-allow-origin") == origin
    assert "POST" in preflight.header("access-control-allow-methods")
    allowed = {h.strip() for h in preflight.header("access-control-allow-headers").split(",")}
    assert {"apikey", "authorization", "content-type", "x-client-info", "x-supabase-api-version"} <= allowed

    refused = call(auth.url, "POST", "/auth/v1/token?grant_type=refresh_token",
                   body={"refresh_token": "x"}, headers={"Origin": origin})
    assert refused.status == 400
    assert refused.header("access-control-allow-origin") == origin


def test_api_key_is_required_when_configured(start_auth):
    auth = start_auth("--anon-key", "anon-test-key")
    verifier = new_verifier()
    code = code_from(authorize(auth, verifier))
    for headers, status in (({}, 401), ({"apikey": "wrong"}, 401), ({"apikey": "anon-test-key"}, 200)):
        assert exchange(auth, code, verifier, headers=headers).status == status


@pytest.mark.parametrize("args, name, avatar, label", [
    ((), "Test User", True, b"Continue as Test User"),
    (("--user-name", "Ada Lovelace", "--user-email", "ada@example.org"), "Ada Lovelace", True,
     b"Continue as Ada Lovelace"),
    (("--no-avatar",), "Test User", False, b"Continue as Test User"),
    (("--user-without-name", "--user-email", "anon@example.org"), None, True, b"Continue as anon@example.org"),
])
def test_user_options_shape_profile_and_consent_page(start_auth, args, name, avatar, label):
    auth = start_auth(*args)
    consent = call(auth.url, "GET", "/auth/v1/authorize?provider=google").header("location")
    assert label in call(auth.url, "GET", path_of(consent)).body
    meta = signed_in_session(auth)["user"]["user_metadata"]
    assert meta.get("full_name") == name
    assert ("avatar_url" in meta) == avatar
    if avatar:
        picture = call(auth.url, "GET", urlsplit(meta["avatar_url"]).path)
        assert picture.status == 200 and picture.body.startswith(b"\x89PNG")


# -- control modes and process behaviour ---------------------------------------

def test_failure_modes_hit_only_the_chosen_endpoints(auth):
    session = signed_in_session(auth)

    auth.control(mode="error", status=503, endpoints=["token"])
    assert_error(refresh(auth, session["refresh_token"]), 503, "unexpected_failure")
    assert get_user(auth, session["access_token"]).status == 200

    auth.control(mode="garbage", endpoints=["user"])
    garbage = get_user(auth, session["access_token"])
    with pytest.raises(ValueError):
        garbage.json()

    auth.control(mode="down")
    with pytest.raises((ConnectionError, OSError)):
        get_user(auth, session["access_token"])

    auth.control(mode="slow", delay=0.1)
    assert get_user(auth, session["access_token"]).status == 200

    auth.control(mode="normal")
    assert get_user(auth, session["access_token"]).status == 200


def test_stops_on_sigterm_and_never_prints_secrets(auth):
    verifier = new_verifier()
    code = code_from(authorize(auth, verifier))
    session = exchange(auth, code, verifier).json()
    refresh(auth, session["refresh_token"])
    call(auth.url, "POST", "/auth/v1/logout", headers={"Authorization": "Bearer " + session["access_token"]})

    assert auth.stop() == 0
    assert auth.output.strip() == "ready"
    for secret in (code, verifier, session["access_token"], session["refresh_token"]):
        assert secret not in auth.output


def test_refuses_a_non_loopback_address():
    result = subprocess.run([os.path.join(HERE, "auth_standin.py"), "--host", "0.0.0.0", "--port", "1"],
                            capture_output=True, text=True, timeout=30)
    assert result.returncode != 0 and "loopback" in result.stderr


# -- the real client library --------------------------------------------------

def supabase_js_dir():
    return os.environ.get("VORN_SUPABASE_JS_DIR") or os.path.join(PROJECT_ROOT, "node_modules", "@supabase",
                                                                  "supabase-js")


@pytest.mark.skipif(not os.path.isdir(supabase_js_dir()) or shutil.which("node") is None,
                    reason="@supabase/supabase-js is not installed at the project root (npm) or node is missing")
def test_real_client_library_completes_the_whole_road(start_auth):
    auth = start_auth("--anon-key", "anon-test-key")
    result = subprocess.run(
        ["node", os.path.join(HERE, "supabase_client_drive.mjs"), supabase_js_dir(), auth.url, "anon-test-key"],
        capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    report = json.loads(result.stdout)

    assert report["authorizeParams"] == {
        "provider": "google", "redirect_to": CALLBACK, "code_challenge_method": "s256",
        "access_type": "offline", "prompt": "consent"}
    assert report["exchange"] == {"error": None, "hasSession": True, "email": "test.user@example.com"}
    assert report["getSession"] == {"error": None, "sameUser": True}
    assert report["getUser"] == {"error": None, "fullName": "Test User", "provider": "google"}
    assert report["refresh"] == {"error": None, "rotated": True}
    assert report["badVerifier"] == {"code": "bad_code_verifier", "status": 400}
    assert report["replay"] == {"code": "flow_state_not_found", "status": 404}
    assert report["denied"] == {"error": "access_denied", "hasDescription": True}
    assert report["signOut"] == {"error": None, "sessionAfter": None, "oldTokenStatus": 403}
    assert report["events"] == ["INITIAL_SESSION", "SIGNED_IN", "TOKEN_REFRESHED", "SIGNED_OUT"]

    seen = auth.report()["seen"]
    token_calls = [e for e in seen if e["endpoint"] == "token"]
    assert token_calls and all("apikey" in e["headers"] and "x-client-info" in e["headers"] for e in token_calls)
