// A database attachment. The module only ever adopts the host's attachment (`adopt`), which it
// never detaches; the host program and the tests open their own (`open`, `create`), which detach
// when destroyed. Move-only; a db::Transaction keeps the address of its Attachment, so keep the
// object in one place (assigning a new attachment to it is fine while no transaction is active).
//
//   auto host = db::Attachment::open("/data/clinic.fdb", {"SYSDBA", ""});   // owning
//   auto mine = db::Attachment::adopt(host.handle());                        // never detaches
#pragma once

#include <cstdint>
#include <string>

namespace db {

struct Credentials {
  std::string user;      // empty: ISC_USER or the embedded default
  std::string password;  // empty: ISC_PASSWORD
  std::string role;
};

class Attachment {
 public:
  // Adopts a handle attached by someone else; the destructor leaves it attached.
  static Attachment adopt(std::uint32_t handle);
  // Attaches to "path" (embedded) or "host:path" / "host/port:path" (server) with connection
  // character set UTF8; the destructor detaches.
  static Attachment open(const std::string& dsn, const Credentials& credentials = {});
  // Creates a new database with page size 8192 and default character set WIN1251, attached as
  // by `open`.
  static Attachment create(const std::string& dsn, const Credentials& credentials = {});

  Attachment(Attachment&& other) noexcept;
  Attachment& operator=(Attachment&& other) noexcept;
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;
  ~Attachment();

  std::uint32_t handle() const { return handle_; }
  bool owning() const { return owning_; }
  // True while there is a handle (an adopted zero handle, or after close(), is not connected).
  bool connected() const { return handle_ != 0; }
  // Detaches an owning attachment now (throws db::Error on failure); lets go of an adopted one.
  void close();

  // Runs one statement without parameters in a transaction of its own, committed at once
  // (DDL, schema scripts).
  void executeImmediate(const std::string& sql);

 private:
  Attachment(std::uint32_t handle, bool owning) : handle_(handle), owning_(owning) {}
  std::uint32_t handle_ = 0;
  bool owning_ = false;
};

}  // namespace db
