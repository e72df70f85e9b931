#pragma once
// What the host knows of a start-up class. C++ has no reflection, so a start-up class is
// described once, next to its definition: its full name, its module, its public constructors
// and its public operations with their parameter types and names. The host searches that
// description by name exactly as it would search the class itself.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Orvane::Hosting {

// The full name of a type as errors show it. Types that the host supplies specialise it.
template <class T>
struct TypeName;

template <>
struct TypeName<void> {
  static constexpr std::string_view FullName = "Void";
};

struct ParameterInfo {
  std::string TypeFullName;
  std::string Name;
};

// Arguments are pointers to objects of the parameter types, in declaration order.
using Arguments = std::vector<void*>;

struct MethodInfo {
  std::string Name;  // as declared
  bool IsStatic = false;
  std::string ReturnTypeName;  // "Void" when it has no result
  std::vector<ParameterInfo> Parameters;
  std::function<void(void* instance, const Arguments& arguments)> Invoke;
};

struct ConstructorInfo {
  std::vector<ParameterInfo> Parameters;
  std::function<std::shared_ptr<void>(const Arguments& arguments)> Invoke;
};

struct StartupType {
  std::string FullName;    // "Orvane.StartUp"
  std::string ModuleName;  // "Orvane"
  std::vector<ConstructorInfo> Constructors;
  std::vector<MethodInfo> Methods;
};

// The description of start-up class T; specialised next to T.
template <class T>
StartupType StartupTypeOf();

namespace Detail {
template <class... Args>
std::vector<ParameterInfo> Parameters(const std::vector<std::string>& names) {
  std::vector<std::string> types{std::string(TypeName<std::remove_cvref_t<Args>>::FullName)...};
  std::vector<ParameterInfo> out;
  for (std::size_t i = 0; i < types.size(); ++i) {
    out.push_back({types[i], i < names.size() ? names[i] : "arg" + std::to_string(i)});
  }
  return out;
}

template <class Arg>
Arg Argument(const Arguments& arguments, std::size_t index) {
  return *static_cast<std::remove_reference_t<Arg>*>(arguments[index]);
}
}  // namespace Detail

// Builds the description of T from its constructors and member functions.
template <class T>
class StartupTypeBuilder {
 public:
  StartupTypeBuilder(std::string fullName, std::string moduleName) {
    type_.FullName = std::move(fullName);
    type_.ModuleName = std::move(moduleName);
  }

  template <class... Args>
  StartupTypeBuilder& Constructor(const std::vector<std::string>& names = {}) {
    ConstructorInfo c;
    c.Parameters = Detail::Parameters<Args...>(names);
    c.Invoke = [](const Arguments& arguments) {
      return InvokeConstructor<Args...>(arguments, std::index_sequence_for<Args...>{});
    };
    type_.Constructors.push_back(std::move(c));
    return *this;
  }

  template <class R, class... Args>
  StartupTypeBuilder& Method(std::string name, R (T::*function)(Args...), const std::vector<std::string>& names = {}) {
    MethodInfo m;
    m.Name = std::move(name);
    m.ReturnTypeName = std::string(TypeName<R>::FullName);
    m.Parameters = Detail::Parameters<Args...>(names);
    m.Invoke = [function](void* instance, const Arguments& arguments) {
      InvokeMember(static_cast<T*>(instance), function, arguments, std::index_sequence_for<Args...>{});
    };
    type_.Methods.push_back(std::move(m));
    return *this;
  }

  template <class R, class... Args>
  StartupTypeBuilder& StaticMethod(std::string name, R (*function)(Args...),
                                   const std::vector<std::string>& names = {}) {
    MethodInfo m;
    m.Name = std::move(name);
    m.IsStatic = true;
    m.ReturnTypeName = std::string(TypeName<R>::FullName);
    m.Parameters = Detail::Parameters<Args...>(names);
    m.Invoke = [function](void*, const Arguments& arguments) {
      InvokeStatic(function, arguments, std::index_sequence_for<Args...>{});
    };
    type_.Methods.push_back(std::move(m));
    return *this;
  }

  StartupType Build() { return std::move(type_); }

 private:
  template <class... Args, std::size_t... I>
  static std::shared_ptr<void> InvokeConstructor(const Arguments& arguments, std::index_sequence<I...>) {
    return std::make_shared<T>(Detail::Argument<Args>(arguments, I)...);
  }
  template <class R, class... Args, std::size_t... I>
  static void InvokeMember(T* instance, R (T::*function)(Args...), const Arguments& arguments,
                           std::index_sequence<I...>) {
    (instance->*function)(Detail::Argument<Args>(arguments, I)...);
  }
  template <class R, class... Args, std::size_t... I>
  static void InvokeStatic(R (*function)(Args...), const Arguments& arguments, std::index_sequence<I...>) {
    function(Detail::Argument<Args>(arguments, I)...);
  }

  StartupType type_;
};

}  // namespace Orvane::Hosting
