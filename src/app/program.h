/*
 * Declares the program's entry point and, as a separate public step, the host's configuration, so
 * a caller can obtain the builder without running a host.
 */
#pragma once
// The program's entry class.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hosting/web_host_builder.h"

namespace Orvane {

class Program {
 public:
  Program() {}

  static void Main(const std::vector<std::string>& args);
  static std::unique_ptr<Hosting::IWebHostBuilder> CreateWebHostBuilder(const std::vector<std::string>& args);

 private:
  static constexpr std::string_view WebRoot = "plix";
  static std::string ContentRoot();
};

}  // namespace Orvane
