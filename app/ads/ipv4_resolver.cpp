#include "app/ads/ipv4_resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace lyravox {
namespace {

// Shared between the waiting caller and the looking-up thread, so whichever of them
// ends last frees it.
struct TLookup {
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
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

std::optional<in_addr> ResolveIPv4(const std::string& host, std::chrono::milliseconds timeout) {
  in_addr dotted{};
  if (inet_pton(AF_INET, host.c_str(), &dotted) == 1) return dotted;
  if (host.empty()) return std::nullopt;

  auto lookup = std::make_shared<TLookup>();
  std::thread([lookup, host] {
    std::optional<in_addr> address = LookUp(host);
    const std::lock_guard<std::mutex> guard(lookup->Lock);
    lookup->Address = address;
    lookup->Finished = true;
    lookup->Done.notify_all();
  }).detach();

  std::unique_lock<std::mutex> guard(lookup->Lock);
  if (!lookup->Done.wait_for(guard, timeout, [&] { return lookup->Finished; }))
    return std::nullopt;
  return lookup->Address;
}

}  // namespace lyravox
