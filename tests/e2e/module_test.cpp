// libreestr.so as any host loads it: dlopen'ed, CREATEREEINTF found by its C name, and an
// interface created and released without ever being given a database.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "reestr/prm.h"
#include "reestr/reestr.h"

namespace {

struct Failures {
  std::vector<std::string> messages;
  static void on(void* context, void*, const ReeError* error) {
    static_cast<Failures*>(context)->messages.push_back(error->message);
  }
};

TEST(Module, CreateAndReleaseWithoutDatabase) {
  const auto file = std::filesystem::path(REESTR_BIN_DIR) / "libreestr.so";
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto create = reinterpret_cast<CreateReeIntfFn>(dlsym(library, "CREATEREEINTF"));
  ASSERT_NE(create, nullptr) << "CREATEREEINTF is not exported";

  std::array<std::uint8_t, reestr::kPrmSize> block{};
  reestr::TReestrPrm{block.data()}.setDefaults();
  Failures failures;
  IReeIntf* intf = nullptr;
  create(&intf, nullptr, &Failures::on, &failures, nullptr, nullptr, nullptr, "", "", block.data(),
         ReeHostVariant{1, {0, 0, 0}, 0});
  ASSERT_NE(intf, nullptr);
  intf->SetHelpContext(7);
  EXPECT_EQ(intf->Release(), 0u);
  EXPECT_TRUE(failures.messages.empty()) << failures.messages.front();
  EXPECT_EQ(dlclose(library), 0);
}

}  // namespace
