/*
 * Loads a shared library with dlopen and looks up its symbols with dlsym. Any failure raises
 * EADException with the library name and dlerror's reason.
 */
#include "ADVendorLib.h"

#include <dlfcn.h>

#include "ADError.h"

TADVendorLib::TADVendorLib(std::string aName) : fName(std::move(aName)) {
  fHandle = dlopen(fName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!fHandle) Raise(dlerror());
}

TADVendorLib::~TADVendorLib() {
  if (fHandle) dlclose(fHandle);
}

void* TADVendorLib::Symbol(const char* aSymbol) const {
  // Cleared so that the dlerror call below reports only this dlsym.
  dlerror();  // clear an earlier failure
  void* address = dlsym(fHandle, aSymbol);
  if (!address) {
    const char* reason = dlerror();
    Raise(reason ? reason : (std::string("no address for ") + aSymbol).c_str());
  }
  return address;
}

void TADVendorLib::Raise(const char* aReason) const {
  throw EADException(u"Cannot load vendor library [" + Utf8ToUtf16(fName) + u"]: " +
                     Utf8ToUtf16(aReason ? aReason : "unknown reason"));
}
