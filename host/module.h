// The loaded module: dlopen'ed on construction, closed on destruction; gives the factory.
//
//   host::Module module{path};
//   IReeIntf* intf = nullptr;
//   module.create()(&intf, window, ...);
#pragma once

#include <filesystem>

#include "reestr/reestr.h"

namespace host {

class Module {
 public:
  // Throws std::runtime_error naming the file and the loader's reason when the library cannot
  // be loaded or does not export CREATEREEINTF.
  explicit Module(const std::filesystem::path& file);
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module();

  CreateReeIntfFn create() const { return create_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  void* handle_ = nullptr;
  CreateReeIntfFn create_ = nullptr;
};

}  // namespace host
