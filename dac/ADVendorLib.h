#pragma once
// Client libraries loaded at run time: the PostgreSQL client library and the
// ODBC driver manager are not linked into the program, so that it starts,
// and works on SQLite files, where they are not installed. The first
// connection of a driver loads its library through the system's ordinary
// library search and resolves every function the driver uses into a table
// of function pointers, once for the process; a library or function that
// cannot be found makes that connection raise.

#include <map>
#include <memory>
#include <mutex>
#include <string>

class TADVendorLib {
 public:
  // dlopen(aName, RTLD_NOW | RTLD_LOCAL). Raises EADException
  // "Cannot load vendor library [<aName>]: <reason>", the reason as dlerror()
  // gives it.
  explicit TADVendorLib(std::string aName);
  // Unloads the library unless Keep() was called.
  ~TADVendorLib();
  TADVendorLib(const TADVendorLib&) = delete;
  TADVendorLib& operator=(const TADVendorLib&) = delete;

  // Sets aFunction to the library's function aSymbol; raises the exception
  // of the constructor when the library has none of that name.
  template <class F>
  void Resolve(F& aFunction, const char* aSymbol) const {
    aFunction = reinterpret_cast<F>(Symbol(aSymbol));
  }
  // Leaves the library loaded for the rest of the process: the functions
  // resolved from it may be called from anywhere until the end.
  void Keep() noexcept { fHandle = nullptr; }

 private:
  void* Symbol(const char* aSymbol) const;
  [[noreturn]] void Raise(const char* aReason) const;

  std::string fName;
  void* fHandle = nullptr;
};

// The function table TApi of the library named aName, loaded and resolved
// on the first call for that name (behind std::call_once) and the same table
// afterwards. TApi is default-constructible and fills itself in
// Resolve(const TADVendorLib&). A load that fails raises; the next call
// tries again.
template <class TApi>
const TApi& ADVendorApi(const std::string& aName) {
  struct Entry {
    std::once_flag Once;
    TApi Api;
  };
  static std::mutex lock;
  // Never freed: a table may be used until the process ends.
  static auto& entries = *new std::map<std::string, std::unique_ptr<Entry>>;
  Entry* entry;
  {
    std::lock_guard guard(lock);
    auto& slot = entries[aName];
    if (!slot) slot = std::make_unique<Entry>();
    entry = slot.get();
  }
  std::call_once(entry->Once, [&] {
    TADVendorLib library(aName);
    entry->Api.Resolve(library);
    library.Keep();
  });
  return entry->Api;
}
