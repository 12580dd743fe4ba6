#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/call_reply.hpp"
#include "webkit_compat.hpp"

namespace vorn::gtk {

// The per-installation key that encrypts the pages' session store. It lives in the user's
// keyring (Secret Service) and is made on first use. Only pages of the application origin are
// handed it; without a reachable keyring the request fails and the pages keep their session in
// memory for that run.
class SessionKeyStore {
 public:
  SessionKeyStore() = default;
  ~SessionKeyStore();
  SessionKeyStore(const SessionKeyStore&) = delete;
  SessionKeyStore& operator=(const SessionKeyStore&) = delete;

  // Answers with the key as base64 text, or rejects when no keyring can be used.
  void request(CallReply reply);

 private:
  void finish(const std::optional<std::string>& key, const std::string& failure);
  static void on_lookup(GObject*, GAsyncResult* result, gpointer self);
  static void on_store(GObject*, GAsyncResult* result, gpointer self);

  static gboolean on_timeout(gpointer self);

  std::optional<std::string> key_;
  GCancellable* cancellable_ = nullptr;
  guint timeout_ = 0;
  std::string pending_key_;
  std::vector<CallReply> waiting_;
  bool busy_ = false;
};

}  // namespace vorn::gtk
