#pragma once
// The host's services, found by the full name of their type.

#include <map>
#include <string>
#include <string_view>

namespace Orvane::Hosting {

class ServiceProvider {
 public:
  void Add(std::string_view typeFullName, void* service) { services_[std::string(typeFullName)] = service; }
  // nullptr when no service of that type is registered.
  void* Find(std::string_view typeFullName) const {
    const auto it = services_.find(typeFullName);
    return it == services_.end() ? nullptr : it->second;
  }

 private:
  std::map<std::string, void*, std::less<>> services_;
};

}  // namespace Orvane::Hosting
