/*
 * Opens the listening sockets for a list of address entries and collects the names to report for
 * them. BindAddresses parses each entry, gives an https one its TLS context and picks the
 * localhost, single-IP or any-address path. Each path tries its sockets through BindOne, which
 * hands a failure back as a value, so the path can choose between falling back and ending the
 * start; an address in use always ends it. The sockets gather in one vector, and a throw unwinds
 * it, closing what was bound so far.
 */
#include "server/endpoint_binder.h"

#include <string_view>

#include "core/errors.h"
#include "core/log.h"
#include "server/server_address.h"

namespace Orvane::Server {

namespace {

using asio::ip::tcp;
using Core::LogLevel;

// Failure is null exactly when the socket was bound, so callers test it first and read Error only
// to tell an address in use from other causes. Holding the exception unthrown lets it be logged or
// rethrown.
struct BindOutcome {
  std::error_code Error;
  std::exception_ptr Failure;  // the error to throw when the outcome ends the start
};

std::string SocketDisplayName(const ServerAddress& address, const asio::ip::address& ip, int port) {
  return DisplayName(address.Scheme, ip.to_string(), port, ip.is_v6());
}

// The address and what the connections of its sockets are told.
struct Endpoint {
  ServerAddress Address;
  EndpointDescription Description;
};

// Binds one socket; on failure returns the error as it would leave the start.
BindOutcome BindOne(const Endpoint& endpoint, const asio::ip::address& ip, std::vector<ListenSocket>& sockets) {
  const ServerAddress& address = endpoint.Address;
  BindOutcome outcome;
  const NativeSocket socket = CreateListeningSocket(tcp::endpoint(ip, static_cast<unsigned short>(address.Port)),
                                                    kListenBacklog, outcome.Error);
  if (socket != kInvalidSocket) {
    // The new entry owns the handle from here on. Callers rely on it being the last element when
    // they ask sockets.back() for the port.
    sockets.emplace_back(socket, ip.is_v6(), endpoint.Description);
    return outcome;
  }
  if (IsAddressInUse(outcome.Error)) {
    outcome.Failure = std::make_exception_ptr(Core::IOException(
        "Failed to bind to address " + SocketDisplayName(address, ip, address.Port) + ": address already in use."));
  } else {
    outcome.Failure =
        std::make_exception_ptr(Core::SocketException(outcome.Error.value(), SocketErrorText(outcome.Error.value())));
  }
  return outcome;
}

void BindLocalhost(const Endpoint& endpoint, std::vector<ListenSocket>& sockets, std::vector<std::string>& addresses) {
  const ServerAddress& address = endpoint.Address;
  const BindOutcome v4 = BindOne(endpoint, asio::ip::address_v4::loopback(), sockets);
  if (v4.Failure) {
    if (IsAddressInUse(v4.Error)) {
      std::rethrow_exception(v4.Failure);  // [::1] is not tried
    }
    Core::Log::Write(LogLevel::Information, 0, "Unable to bind to the IPv4 loopback interface.", v4.Failure);
  }
  const BindOutcome v6 = BindOne(endpoint, asio::ip::address_v6::loopback(), sockets);
  if (v6.Failure) {
    if (IsAddressInUse(v6.Error)) {
      std::rethrow_exception(v6.Failure);
    }
    Core::Log::Write(LogLevel::Information, 0, "Unable to bind to the IPv6 loopback interface.", v6.Failure);
    if (v4.Failure) {
      throw Core::IOException("Failed to bind to address " +
                              DisplayName(address.Scheme, "localhost", address.Port, false) + ".");
    }
  }
  addresses.push_back(DisplayName(address.Scheme, "localhost", address.Port, false));
}

void BindIp(const Endpoint& endpoint, const asio::ip::address& ip, std::vector<ListenSocket>& sockets,
            std::vector<std::string>& addresses) {
  const BindOutcome outcome = BindOne(endpoint, ip, sockets);
  if (outcome.Failure) {
    std::rethrow_exception(outcome.Failure);
  }
  // The port comes from the bound socket, not from the entry: for port 0 the system picks a free
  // one, and the name shows that one.
  addresses.push_back(SocketDisplayName(endpoint.Address, ip, sockets.back().Port()));
}

void BindAnyAddress(const Endpoint& endpoint, std::vector<ListenSocket>& sockets, std::vector<std::string>& addresses) {
  const asio::ip::address any6 = asio::ip::address_v6::any();
  const BindOutcome v6 = BindOne(endpoint, any6, sockets);
  if (!v6.Failure) {
    addresses.push_back(SocketDisplayName(endpoint.Address, any6, sockets.back().Port()));
    return;
  }
  if (IsAddressInUse(v6.Error)) {
    std::rethrow_exception(v6.Failure);
  }
  Core::Log::Write(LogLevel::Information, 0, "Unable to bind to the IPv6 any address; binding to 0.0.0.0.", v6.Failure);
  BindIp(endpoint, asio::ip::address_v4::any(), sockets, addresses);
}

}  // namespace

std::vector<ListenSocket> BindAddresses(const std::vector<std::string>& entries, std::vector<std::string>& addresses,
                                        const TlsContextSource& tls) {
  std::vector<ListenSocket> sockets;
  for (const std::string& entry : entries) {
    Endpoint endpoint{ParseServerAddress(entry), {}};
    if (endpoint.Address.IsTls) {
      // An empty `tls` is tested first because calling an empty std::function throws
      // std::bad_function_call. A missing context ends the start before this entry opens a socket.
      endpoint.Description.Tls = tls ? tls() : nullptr;
      if (!endpoint.Description.Tls) {
        throw Core::InvalidOperationException(
            "Unable to configure HTTPS endpoint. No server certificate was specified, and the default developer "
            "certificate could not be found or is out of date.");
      }
    }
    switch (endpoint.Address.Kind) {
      case EndpointKind::Localhost:
        BindLocalhost(endpoint, sockets, addresses);
        break;
      case EndpointKind::Ip: {
        std::error_code error;
        // The error_code overload does not throw, so a host that is no IP literal ends as a
        // FormatException naming the entry.
        const asio::ip::address ip = asio::ip::make_address(endpoint.Address.Host, error);
        if (error) {
          throw Core::FormatException("Invalid url: '" + entry + "'");
        }
        BindIp(endpoint, ip, sockets, addresses);
        break;
      }
      case EndpointKind::AnyAddress:
        BindAnyAddress(endpoint, sockets, addresses);
        break;
      case EndpointKind::UnixSocket:
        throw Core::ArgumentException("Only IP endpoints are supported by the socket transport.", "endpoint");
    }
  }
  return sockets;
}

}  // namespace Orvane::Server
