#pragma once

#include <libsecret/secret.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/backend.hpp"
#include "gtk/webkit_compat.hpp"

namespace vorn::gtk {

// The key that encrypts the pages' session store. Normally a per-installation key that lives in
// the user's keyring (Secret Service), made on first use. Without a usable keyring it is a random
// key made for this run, held in memory only and never stored, so the session lasts for the run.
// Only pages of the application origin are handed it, as {"key": base64, "kept": bool}, where
// `kept` says whether the key outlives the run. A keyring that the user declines to unlock is not
// asked again in the run.
class SessionKeyStore {
 public:
  // `keyring_wait(true)` is called once the keyring has kept the pages waiting for a moment (it
  // is asking the user, most likely), and `keyring_wait(false)` when that wait ends.
  explicit SessionKeyStore(std::function<void(bool waiting)> keyring_wait)
      : keyring_wait_(std::move(keyring_wait)) {}
  ~SessionKeyStore();
  SessionKeyStore(const SessionKeyStore&) = delete;
  SessionKeyStore& operator=(const SessionKeyStore&) = delete;

  // Answers with the key, or rejects when not even a key for the run can be made.
  void request(CallReply reply);

  // Forgets the key, so that what the pages sealed with it can never be opened again: the key of
  // the run is dropped and the keyring's is removed; the next request makes a new one. `done`
  // hears whether the keyring's key is gone for good (false when the keyring could not save its
  // removal, or could not be reached).
  void forget(std::function<void(bool removed)> done);

 private:
  struct Key {
    std::string text;  // 32 bytes, base64
    bool kept;         // stored in the keyring
  };

  nlohmann::json answer() const;
  void finish(std::optional<Key> key);
  void finish_without_keyring();
  void search();
  void unlock(const std::string& item_path);
  void show_prompt(const std::string& prompt_path);
  void stop_watching_prompt();
  void store_new_key();
  static void on_service(GObject*, GAsyncResult* result, gpointer self);
  static void on_search(GObject* service, GAsyncResult* result, gpointer self);
  static void on_unlock(GObject* proxy, GAsyncResult* result, gpointer self);
  static void on_prompt_shown(GObject* bus, GAsyncResult* result, gpointer self);
  static void on_prompt_completed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar*, GVariant* parameters, gpointer self);
  static void on_store(GObject*, GAsyncResult* result, gpointer self);

  static gboolean on_timeout(gpointer self);
  static gboolean on_long_wait(gpointer self);
  static void on_cleared(GObject*, GAsyncResult* result, gpointer pending);

  std::function<void(bool waiting)> keyring_wait_;
  guint long_wait_ = 0;
  bool wait_reported_ = false;
  GObjectPtr<SecretService> service_;
  GObjectPtr<GDBusConnection> prompt_bus_;
  guint prompt_watch_ = 0;
  std::string prompt_owner_;
  std::string prompt_path_;
  bool unlock_asked_ = false;
  std::optional<Key> key_;
  GObjectPtr<GCancellable> cancellable_;
  guint timeout_ = 0;
  std::string pending_key_;
  std::vector<CallReply> waiting_;
  bool busy_ = false;
};

}  // namespace vorn::gtk
