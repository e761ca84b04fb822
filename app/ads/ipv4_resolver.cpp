/*
 * Resolves a host to its first IPv4 address with a bounded wait. A dotted address is parsed
 * directly. A name is handed to getaddrinfo on a detached thread, which stores the result in a
 * shared TLookup and signals its eventfd while the caller waits on that descriptor with WaitReady.
 * Whichever side finishes last frees the TLookup through the shared pointer.
 */
#include "app/ads/ipv4_resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "app/ads/cancel_signal.h"
#include "app/ads/network_wait.h"

namespace lyravox {
namespace {

// Shared between the waiting caller and the looking-up thread, so whichever of them
// ends last frees it. Done becomes readable when the look-up has ended.
struct TLookup {
  TLookup() : Done(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~TLookup() {
    if (Done >= 0) ::close(Done);
  }
  TLookup(const TLookup&) = delete;
  TLookup& operator=(const TLookup&) = delete;

  int Done;
  std::mutex Lock;
  std::optional<in_addr> Address;
};

std::optional<in_addr> LookUp(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
    return std::nullopt;
  const in_addr address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return address;
}

}  // namespace

std::optional<in_addr> ResolveIPv4(const std::string& host, std::chrono::milliseconds timeout,
                                   const TCancelSignal* cancel) {
  in_addr dotted{};
  // A dotted address needs neither the resolver nor a thread.
  if (inet_pton(AF_INET, host.c_str(), &dotted) == 1) return dotted;
  if (host.empty()) return std::nullopt;

  auto lookup = std::make_shared<TLookup>();
  // Without an eventfd there is nothing to wait on, so the look-up is never started.
  if (lookup->Done < 0) return std::nullopt;
  std::thread([lookup, host] {
    std::optional<in_addr> address = LookUp(host);
    const std::lock_guard<std::mutex> guard(lookup->Lock);
    lookup->Address = address;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(lookup->Done, &one, sizeof one);
  }).detach();

  // On a time-out or cancel the thread keeps running; its late answer goes into a TLookup that
  // nobody reads any more.
  if (!WaitReady(lookup->Done, POLLIN, timeout, cancel)) return std::nullopt;
  const std::lock_guard<std::mutex> guard(lookup->Lock);
  return lookup->Address;
}

}  // namespace lyravox
