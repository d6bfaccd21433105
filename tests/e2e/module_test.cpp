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

// Kept mapped under the sanitizer as the host keeps the module: the leak check at exit must still
// see what the libraries it brought in hold in their globals.
#ifdef REESTR_SANITIZE_BUILD
#define REESTR_KEEP_LOADED RTLD_NODELETE
#else
#define REESTR_KEEP_LOADED 0
#endif

struct Failures {
  std::vector<std::string> messages;
  static void on(void* context, void*, const ReeError* error) {
    static_cast<Failures*>(context)->messages.push_back(error->message);
  }
};

TEST(Module, CreateAndReleaseWithoutDatabase) {
  const auto file = std::filesystem::path(REESTR_BIN_DIR) / "libreestr.so";
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | REESTR_KEEP_LOADED);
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

// Two hosts of one process through the real library: the second is refused through its own
// handler and the first one released first leaves the second harmless.
TEST(Module, ASecondInterfaceIsRefusedAndOutlivesTheFirst) {
  const auto file = std::filesystem::path(REESTR_BIN_DIR) / "libreestr.so";
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | REESTR_KEEP_LOADED);
  ASSERT_NE(library, nullptr) << dlerror();
  auto create = reinterpret_cast<CreateReeIntfFn>(dlsym(library, "CREATEREEINTF"));
  ASSERT_NE(create, nullptr);

  std::array<std::uint8_t, reestr::kPrmSize> blockA{}, blockB{};
  reestr::TReestrPrm{blockA.data()}.setDefaults();
  reestr::TReestrPrm{blockB.data()}.setDefaults();
  Failures failuresA, failuresB;
  IReeIntf* a = nullptr;
  IReeIntf* b = nullptr;
  create(&a, nullptr, &Failures::on, &failuresA, nullptr, nullptr, nullptr, "", "", blockA.data(),
         ReeHostVariant{1, {0, 0, 0}, 0});
  create(&b, nullptr, &Failures::on, &failuresB, nullptr, nullptr, nullptr, "", "", blockB.data(),
         ReeHostVariant{1, {0, 0, 0}, 0});
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(failuresB.messages.size(), 1u);
  EXPECT_EQ(a->Release(), 0u);
  EXPECT_FALSE(b->SetDBHandle(1));  // refused before the handle is looked at
  EXPECT_FALSE(b->CalcRee());
  EXPECT_EQ(b->Release(), 0u);
  EXPECT_TRUE(failuresA.messages.empty());
  ASSERT_EQ(failuresB.messages.size(), 3u);
  EXPECT_NE(failuresB.messages[2].find("действующий интерфейс"), std::string::npos);
  EXPECT_EQ(dlclose(library), 0);
}

}  // namespace
