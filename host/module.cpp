#include "module.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace host {

Module::Module(const std::filesystem::path& file) : file_(file) {
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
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
