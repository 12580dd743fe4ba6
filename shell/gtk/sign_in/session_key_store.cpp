#include "gtk/sign_in/session_key_store.hpp"

#include <libsecret/secret.h>

#include <array>
#include <memory>
#include <utility>

namespace vorn::gtk {

namespace {

using SecretValuePtr = std::unique_ptr<SecretValue, FreeWith<secret_value_unref>>;

const SecretSchema* key_schema() {
  static const SecretSchema kSchema = {
      "com.vorn.app.SessionKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &kSchema;
}

constexpr const char* kPurpose = "session-store";
constexpr const char* kNoKey = "No session key could be made";
// A keyring that asks the user to unlock it may take a while; one that never answers must not
// leave the pages waiting for ever.
constexpr guint kKeyringTimeoutSeconds = 20;
// A keyring that answers within this time did not ask the user anything worth a notice.
constexpr guint kLongWaitMilliseconds = 1000;

std::string new_key() {
  std::array<guint8, 32> bytes{};
  // GLib's generator is not meant for keys; the kernel's is.
  GErrorPtr error;
  GObjectPtr<GFile> source(g_file_new_for_path("/dev/urandom"));
  GObjectPtr<GFileInputStream> stream(g_file_read(source.get(), nullptr, error.out()));
  gsize read = 0;
  const bool ok = stream &&
                  g_input_stream_read_all(G_INPUT_STREAM(stream.get()), bytes.data(), bytes.size(),
                                          &read, nullptr, error.out()) &&
                  read == bytes.size();
  if (!ok) return {};
  GCharPtr text(g_base64_encode(bytes.data(), bytes.size()));
  return text.get();
}

bool is_key(const char* text) {
  if (text == nullptr) return false;
  gsize length = 0;
  const GCharPtr decoded(reinterpret_cast<gchar*>(g_base64_decode(text, &length)));
  return length == 32;
}

}  // namespace

nlohmann::json SessionKeyStore::answer() const {
  return {{"key", key_->text}, {"kept", key_->kept}};
}

void SessionKeyStore::request(CallReply reply) {
  if (key_) {
    reply.resolve(answer());
    return;
  }
  waiting_.push_back(std::move(reply));
  if (busy_) return;
  busy_ = true;
  unlock_asked_ = false;
  cancellable_.reset(g_cancellable_new());
  timeout_ = g_timeout_add_seconds(kKeyringTimeoutSeconds, on_timeout, this);
  long_wait_ = g_timeout_add(kLongWaitMilliseconds, on_long_wait, this);
  secret_service_get(SECRET_SERVICE_OPEN_SESSION, cancellable_.get(), on_service, this);
}

namespace {

using SecretValuePtr = std::unique_ptr<SecretValue, FreeWith<secret_value_unref>>;
// One removal of the keyring's key, which may outlive the store.
struct PendingRemoval {
  std::function<void(bool)> done;
  GObjectPtr<GCancellable> cancellable;
  guint timeout;
};
}  // namespace

void SessionKeyStore::forget(std::function<void(bool removed)> done) {
  // A look-up under way would bring the old key back, or store a new one the pages never saw.
  if (cancellable_) g_cancellable_cancel(cancellable_.get());
  key_.reset();
  auto* pending =
      new PendingRemoval{std::move(done), GObjectPtr<GCancellable>(g_cancellable_new()), 0};
  pending->timeout = g_timeout_add_seconds(
      kKeyringTimeoutSeconds,
      [](gpointer data) -> gboolean {
        auto* removal = static_cast<PendingRemoval*>(data);
        removal->timeout = 0;
        g_cancellable_cancel(removal->cancellable.get());
        return G_SOURCE_REMOVE;
      },
      pending);
  secret_password_clear(key_schema(), pending->cancellable.get(), on_cleared, pending, "purpose",
                        kPurpose, nullptr);
}

void SessionKeyStore::on_cleared(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingRemoval*>(data);
  GErrorPtr error;
  // Nothing to remove is as good as removed; an error (a keyring that could not write its file,
  // or none at all) is not.
  (void)secret_password_clear_finish(result, error.out());
  const bool removed = !error;
  if (pending->timeout != 0) g_source_remove(pending->timeout);
  auto done = std::move(pending->done);
  delete pending;
  done(removed);
}

SessionKeyStore::~SessionKeyStore() {
  if (timeout_ != 0) g_source_remove(timeout_);
  if (long_wait_ != 0) g_source_remove(long_wait_);
  stop_watching_prompt();
  if (cancellable_) g_cancellable_cancel(cancellable_.get());
}

gboolean SessionKeyStore::on_timeout(gpointer data) {
  auto* self = static_cast<SessionKeyStore*>(data);
  self->timeout_ = 0;
  if (self->cancellable_) g_cancellable_cancel(self->cancellable_.get());
  // A prompt still open is withdrawn, so that it does not stay on the screen for nothing.
  if (self->prompt_watch_ != 0) {
    g_dbus_connection_call(self->prompt_bus_.get(), self->prompt_owner_.c_str(),
                           self->prompt_path_.c_str(), "org.freedesktop.Secret.Prompt", "Dismiss",
                           nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }
  // Not left to the calls' own answers: one waiting on a prompt may never give one.
  self->finish_without_keyring();
  return G_SOURCE_REMOVE;
}

gboolean SessionKeyStore::on_long_wait(gpointer data) {
  auto* self = static_cast<SessionKeyStore*>(data);
  self->long_wait_ = 0;
  self->wait_reported_ = true;
  if (self->keyring_wait_) self->keyring_wait_(true);
  return G_SOURCE_REMOVE;
}

void SessionKeyStore::on_service(GObject*, GAsyncResult* result, gpointer data) {
  auto* self = static_cast<SessionKeyStore*>(data);
  GErrorPtr error;
  GObjectPtr<SecretService> service(secret_service_get_finish(result, error.out()));
  if (!self->busy_) return;
  if (!service) {
    self->finish_without_keyring();
    return;
  }
  self->service_ = std::move(service);
  self->search();
}

// Searches without unlocking: a locked key is unlocked here, so that a prompt the user cancels is
// told apart from a key that is missing. Only a missing key is made and stored, which for a
// locked keyring would ask again.
void SessionKeyStore::search() {
  const GHashTablePtr attributes(
      secret_attributes_build(key_schema(), "purpose", kPurpose, nullptr));
  secret_service_search(service_.get(), key_schema(), attributes.get(), SECRET_SEARCH_LOAD_SECRETS,
                        cancellable_.get(), on_search, this);
}

void SessionKeyStore::on_search(GObject* service, GAsyncResult* result, gpointer data) {
  auto* self = static_cast<SessionKeyStore*>(data);
  GErrorPtr error;
  GObjectListPtr items(secret_service_search_finish(SECRET_SERVICE(service), result, error.out()));
  if (!self->busy_) return;
  if (error) {
    self->finish_without_keyring();
    return;
  }
  if (!items) {
    self->store_new_key();
    return;
  }
  auto* item = static_cast<SecretItem*>(items->data);
  const bool locked = secret_item_get_locked(item) != FALSE;
  const std::string path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
  std::string found;
  if (const SecretValuePtr value{locked ? nullptr : secret_item_get_secret(item)}) {
    const gchar* text = secret_value_get_text(value.get());
    if (is_key(text)) found = text;
  }
  if (locked) {
    if (self->unlock_asked_) {
      self->finish_without_keyring();
    } else {
      self->unlock(path);
    }
  } else if (!found.empty()) {
    self->finish(Key{std::move(found), true});
  } else {
    self->store_new_key();
  }
}

void SessionKeyStore::unlock(const std::string& item_path) {
  unlock_asked_ = true;
  const gchar* paths[] = {item_path.c_str(), nullptr};
  g_dbus_proxy_call(G_DBUS_PROXY(service_.get()), "Unlock",
                    g_variant_new("(@ao)", g_variant_new_objv(paths, -1)), G_DBUS_CALL_FLAGS_NONE,
                    -1, cancellable_.get(), on_unlock, this);
}

void SessionKeyStore::on_unlock(GObject* proxy, GAsyncResult* result, gpointer data) {
  auto* self = static_cast<SessionKeyStore*>(data);
  GErrorPtr error;
  const GVariantPtr reply(g_dbus_proxy_call_finish(G_DBUS_PROXY(proxy), result, error.out()));
  if (!self->busy_ || error) {
    if (self->busy_) self->finish_without_keyring();
    return;
  }
  const gchar* prompt = nullptr;
  g_variant_get(reply.get(), "(@ao&o)", nullptr, &prompt);
  const std::string prompt_path = prompt;
  if (prompt_path == "/") {
    self->search();  // unlocked without asking
  } else {
    self->show_prompt(prompt_path);
  }
}

// The keyring's prompt for the user. Its answer comes as a signal of the prompt.
void SessionKeyStore::show_prompt(const std::string& prompt_path) {
  GDBusConnection* bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(service_.get()));
  GCharPtr owner(g_dbus_proxy_get_name_owner(G_DBUS_PROXY(service_.get())));
  prompt_bus_.reset(G_DBUS_CONNECTION(g_object_ref(bus)));
  prompt_owner_ = owner ? owner.get() : "";
  prompt_path_ = prompt_path;
  prompt_watch_ = g_dbus_connection_signal_subscribe(
      bus, owner.get(), "org.freedesktop.Secret.Prompt", "Completed", prompt_path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_prompt_completed, this, nullptr);
  g_dbus_connection_call(bus, owner.get(), prompt_path.c_str(), "org.freedesktop.Secret.Prompt",
                         "Prompt", g_variant_new("(s)", ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         cancellable_.get(), on_prompt_shown, this);
}

void SessionKeyStore::on_prompt_shown(GObject* bus, GAsyncResult* result, gpointer data) {
  auto* self = static_cast<SessionKeyStore*>(data);
  GErrorPtr error;
  const GVariantPtr reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  if (self->busy_ && error) self->finish_without_keyring();
}

void SessionKeyStore::on_prompt_completed(GDBusConnection*, const gchar*, const gchar*,
                                          const gchar*, const gchar*, GVariant* parameters,
                                          gpointer data) {
  auto* self = static_cast<SessionKeyStore*>(data);
  if (!self->busy_ || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bv)"))) return;
  gboolean dismissed = TRUE;
  g_variant_get(parameters, "(bv)", &dismissed, nullptr);
  self->stop_watching_prompt();
  if (dismissed != FALSE) {
    // The user declined to unlock the keyring: this run goes on without it.
    self->finish_without_keyring();
  } else {
    self->search();
  }
}

void SessionKeyStore::stop_watching_prompt() {
  if (prompt_watch_ != 0) g_dbus_connection_signal_unsubscribe(prompt_bus_.get(), prompt_watch_);
  prompt_watch_ = 0;
  prompt_bus_.reset();
}

void SessionKeyStore::store_new_key() {
  pending_key_ = new_key();
  if (pending_key_.empty()) {
    finish(std::nullopt);
    return;
  }
  secret_password_store(key_schema(), SECRET_COLLECTION_DEFAULT, "Vorn session key",
                        pending_key_.c_str(), cancellable_.get(), on_store, this, "purpose",
                        kPurpose, nullptr);
}

void SessionKeyStore::on_store(GObject*, GAsyncResult* result, gpointer data) {
  auto* self = static_cast<SessionKeyStore*>(data);
  GErrorPtr error;
  const bool stored = secret_password_store_finish(result, error.out());
  if (!self->busy_) return;
  std::string key = std::move(self->pending_key_);
  self->pending_key_.clear();
  if (stored) {
    self->finish(Key{std::move(key), true});
  } else {
    self->finish_without_keyring();
  }
}

void SessionKeyStore::finish_without_keyring() {
  // The key of this run: held here alone and never written anywhere, so what the pages seal with
  // it survives reloads and page changes but nobody can read it once the process has ended.
  std::string key = new_key();
  if (key.empty()) {
    finish(std::nullopt);
  } else {
    finish(Key{std::move(key), false});
  }
}

void SessionKeyStore::finish(std::optional<Key> key) {
  busy_ = false;
  if (timeout_ != 0) g_source_remove(timeout_);
  timeout_ = 0;
  if (long_wait_ != 0) g_source_remove(long_wait_);
  long_wait_ = 0;
  stop_watching_prompt();
  cancellable_.reset();
  service_.reset();
  if (std::exchange(wait_reported_, false) && keyring_wait_) keyring_wait_(false);
  // Whichever key was chosen stays for the whole run: switching to the keyring's later would
  // make everything sealed so far unreadable.
  if (key) key_ = std::move(key);
  std::vector<CallReply> waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& reply : waiting) {
    if (key_) {
      reply.resolve(answer());
    } else {
      reply.reject(kNoKey);
    }
  }
}

}  // namespace vorn::gtk
