/*
 * Runs a build function on a thread with a stack of fixed size and moves its result back to the
 * caller. A ContextJob on the caller's stack carries the function in and the outcome out. The join
 * keeps that job alive for as long as the thread uses it, and makes reading it afterwards free of
 * races.
 */
#include "context_thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "core/log_line.hpp"

namespace vorn {

namespace {

struct ContextJob {
  const std::function<AppContext()>* build;
  std::optional<AppContext> result;
  bool panicked = false;
};

void* build_context(void* argument) {
  auto* job = static_cast<ContextJob*>(argument);
  pthread_setname_np(pthread_self(), "create-context");
  // An exception that left the thread's start function would terminate the process before fail
  // could report it.
  try {
    job->result.emplace((*job->build)());
  } catch (const std::exception& error) {
    log_line(LogReason(error.what()));
    job->panicked = true;
  } catch (...) {
    job->panicked = true;
  }
  return nullptr;
}

template <typename... Pieces>
[[noreturn]] void fail(const Pieces&... pieces) {
  log_line(pieces...);
  // _Exit runs no exit handlers or static destructors and need not flush streams.
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace

AppContext build_context_on_thread(const std::function<AppContext()>& build) {
  ContextJob job{&build, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, build_context, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    fail("unable to create thread with 8MiB stack: ", LogReason(std::strerror(error)));
  }
  pthread_join(thread, nullptr);
  if (job.panicked || !job.result) fail("creating the generated application context panicked");
  return std::move(*job.result);
}

}  // namespace vorn
