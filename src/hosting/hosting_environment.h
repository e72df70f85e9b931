#pragma once
// What the host knows of its environment once Build has run.

#include <memory>
#include <string>

namespace Orvane::FileProviders {
class IFileProvider;
}

namespace Orvane::Hosting {

struct IHostingEnvironment {
  std::string EnvironmentName = "Production";
  std::string ApplicationName;
  std::string WebRootPath;
  std::shared_ptr<FileProviders::IFileProvider> WebRootFileProvider;
  std::string ContentRootPath;
  std::shared_ptr<FileProviders::IFileProvider> ContentRootFileProvider;
};

}  // namespace Orvane::Hosting
