#include "session_key_store.hpp"

#include <libsecret/secret.h>

#include <array>

namespace vorn::gtk {

namespace {

const SecretSchema* key_schema() {
  static const SecretSchema schema = {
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
  return &schema;
}

constexpr const char* kPurpose = "session-store";
constexpr const char* kNoKey = "No session key could be made";
// A keyring that asks the user to unlock it may take a while; one that never answers must not
// leave the pages waiting for ever.
constexpr guint kKeyringTimeoutSeconds = 20;

std::string new_key() {
  std::array<guint8, 32> bytes{};
  // GLib's generator is not meant for keys; the kernel's is.
  GError* error = nullptr;
  GObjectPtr<GFile> source(g_file_new_for_path("/dev/urandom"));
  GObjectPtr<GFileInputStream> stream(g_file_read(source.get(), nullptr, &error));
  gsize read = 0;
  const bool ok = stream &&
                  g_input_stream_read_all(G_INPUT_STREAM(stream.get()), bytes.data(), bytes.size(),
                                          &read, nullptr, &error) &&
                  read == bytes.size();
  g_clear_error(&error);
  if (!ok) return {};
  GCharPtr text(g_base64_encode(bytes.data(), bytes.size()));
  return text.get();
}

bool is_key(const char* text) {
  if (text == nullptr) return false;
  gsize length = 0;
  guchar* decoded = g_base64_decode(text, &length);
  g_free(decoded);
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
  cancellable_ = g_cancellable_new();
  timeout_ = g_timeout_add_seconds(kKeyringTimeoutSeconds, on_timeout, this);
  secret_password_lookup(key_schema(), cancellable_, on_lookup, this, "purpose", kPurpose, nullptr);
}

namespace {
// One removal of the keyring's key, which may outlive the store.
struct PendingRemoval {
  std::function<void(bool)> done;
  GCancellable* cancellable;
  guint timeout;
};
}  // namespace

void SessionKeyStore::forget(std::function<void(bool removed)> done) {
  // A look-up under way would bring the old key back, or store a new one the pages never saw.
  if (cancellable_ != nullptr) g_cancellable_cancel(cancellable_);
  key_.reset();
  auto* pending = new PendingRemoval{std::move(done), g_cancellable_new(), 0};
  pending->timeout = g_timeout_add_seconds(
      kKeyringTimeoutSeconds,
      [](gpointer data) -> gboolean {
        auto* removal = static_cast<PendingRemoval*>(data);
        removal->timeout = 0;
        g_cancellable_cancel(removal->cancellable);
        return G_SOURCE_REMOVE;
      },
      pending);
  secret_password_clear(key_schema(), pending->cancellable, on_cleared, pending, "purpose",
                        kPurpose, nullptr);
}

void SessionKeyStore::on_cleared(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingRemoval*>(data);
  GError* error = nullptr;
  // Nothing to remove is as good as removed; an error (a keyring that could not write its file,
  // or none at all) is not.
  (void)secret_password_clear_finish(result, &error);
  const bool removed = error == nullptr;
  g_clear_error(&error);
  if (pending->timeout != 0) g_source_remove(pending->timeout);
  g_object_unref(pending->cancellable);
  auto done = std::move(pending->done);
  delete pending;
  done(removed);
}

SessionKeyStore::~SessionKeyStore() {
  if (timeout_ != 0) g_source_remove(timeout_);
  if (cancellable_ != nullptr) {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }
}

gboolean SessionKeyStore::on_timeout(gpointer data) {
  auto* self = static_cast<SessionKeyStore*>(data);
  self->timeout_ = 0;
  if (self->cancellable_ != nullptr) g_cancellable_cancel(self->cancellable_);
  return G_SOURCE_REMOVE;
}

void SessionKeyStore::on_lookup(GObject*, GAsyncResult* result, gpointer data) {
  auto* self = static_cast<SessionKeyStore*>(data);
  GError* error = nullptr;
  gchar* found = secret_password_lookup_finish(result, &error);
  if (error != nullptr) {
    g_clear_error(&error);
    self->finish_without_keyring();
    return;
  }
  if (is_key(found)) {
    std::string key(found);
    secret_password_free(found);
    self->finish(Key{std::move(key), true});
    return;
  }
  secret_password_free(found);
  self->pending_key_ = new_key();
  if (self->pending_key_.empty()) {
    self->finish(std::nullopt);
    return;
  }
  secret_password_store(key_schema(), SECRET_COLLECTION_DEFAULT, "Vorn session key",
                        self->pending_key_.c_str(), self->cancellable_, on_store, self, "purpose",
                        kPurpose, nullptr);
}

void SessionKeyStore::on_store(GObject*, GAsyncResult* result, gpointer data) {
  auto* self = static_cast<SessionKeyStore*>(data);
  GError* error = nullptr;
  const bool stored = secret_password_store_finish(result, &error);
  g_clear_error(&error);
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
  g_clear_object(&cancellable_);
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
