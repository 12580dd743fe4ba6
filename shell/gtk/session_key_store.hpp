#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/call_reply.hpp"
#include "webkit_compat.hpp"

namespace vorn::gtk {

// The key that encrypts the pages' session store. Normally a per-installation key that lives in
// the user's keyring (Secret Service), made on first use. Without a usable keyring it is a random
// key made for this run, held in memory only and never stored, so the session lasts for the run.
// Only pages of the application origin are handed it, as {"key": base64, "kept": bool}, where
// `kept` says whether the key outlives the run.
class SessionKeyStore {
 public:
  SessionKeyStore() = default;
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
  static void on_lookup(GObject*, GAsyncResult* result, gpointer self);
  static void on_store(GObject*, GAsyncResult* result, gpointer self);

  static gboolean on_timeout(gpointer self);
  static void on_cleared(GObject*, GAsyncResult* result, gpointer pending);

  std::optional<Key> key_;
  GCancellable* cancellable_ = nullptr;
  guint timeout_ = 0;
  std::string pending_key_;
  std::vector<CallReply> waiting_;
  bool busy_ = false;
};

}  // namespace vorn::gtk
