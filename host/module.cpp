#include "module.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace host {

namespace {

// Under the sanitizer the module stays mapped after dlclose: the libraries it brings in keep
// allocations made when they were loaded in their globals (the OpenMP runtime does), which the
// leak check at exit would otherwise take for leaks of an unknown module.
#ifdef REESTR_SANITIZE_BUILD
constexpr int kKeepLoaded = RTLD_NODELETE;
#else
constexpr int kKeepLoaded = 0;
#endif

}  // namespace

Module::Module(const std::filesystem::path& file) : file_(file) {
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | kKeepLoaded);
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    throw std::runtime_error("cannot load the module " + file.string() + ": " +
                             (reason ? reason : "unknown reason"));
  }
  create_ = reinterpret_cast<CreateReeIntfFn>(dlsym(handle_, "CREATEREEINTF"));
  if (create_ == nullptr) {
    dlclose(handle_);
    throw std::runtime_error("the module " + file.string() + " does not export CREATEREEINTF");
  }
}

Module::~Module() {
  if (handle_ != nullptr) dlclose(handle_);
}

}  // namespace host
