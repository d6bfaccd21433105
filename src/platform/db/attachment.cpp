/*
 * Holds a Firebird database handle, owned or borrowed, through the client API. open() and create()
 * pack the connection settings into a parameter block, call the library, turn a failed status into
 * an exception and return an owning object, while adopt() wraps a handle it will not detach.
 * Moving hands over both the handle and the duty to detach and leaves the source empty, so two
 * objects do not detach the same handle.
 */
#include "platform/db/attachment.h"

#include <ctime>
// ctime must come first: ibase.h uses struct tm without including it.
#include <ibase.h>

#include <cstdio>
#include <type_traits>

#include "platform/db/detail/check.h"
#include "platform/db/error.h"
#include "platform/db/transaction.h"

namespace db {

static_assert(sizeof(isc_db_handle) == sizeof(std::uint32_t), "handles cross as 32-bit values");

namespace {

// A database parameter block: version byte, then items of (code, length, bytes).
class Dpb {
 public:
  Dpb() { bytes_.push_back(static_cast<char>(isc_dpb_version1)); }
  void text(char code, const std::string& value) {
    // An empty value is left out, so the library's own default applies. The length is a single
    // byte, hence the limit of 255.
    if (value.empty()) return;
    if (value.size() > 255) detail::usage("Connection parameter too long");
    bytes_.push_back(code);
    bytes_.push_back(static_cast<char>(value.size()));
    bytes_ += value;
  }
  void integer(char code, std::uint32_t value) {
    bytes_.push_back(code);
    bytes_.push_back(4);
    // Least significant byte first, as the block's format wants: 8192 goes out as 00 20 00 00.
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
  void credentials(const Credentials& c) {
    text(isc_dpb_user_name, c.user);
    text(isc_dpb_password, c.password);
    text(isc_dpb_sql_role_name, c.role);
    text(isc_dpb_lc_ctype, "UTF8");
  }
  const char* data() const { return bytes_.data(); }
  short size() const { return static_cast<short>(bytes_.size()); }

 private:
  std::string bytes_;
};

}  // namespace

Attachment Attachment::adopt(std::uint32_t handle) {
  return Attachment(handle, false);
}

Attachment Attachment::open(const std::string& dsn, const Credentials& credentials) {
  Dpb dpb;
  dpb.credentials(credentials);
  ISC_STATUS_ARRAY status;
  isc_db_handle handle = 0;
  isc_attach_database(status, 0, dsn.c_str(), &handle, dpb.size(), dpb.data());
  detail::check(status, "ATTACH '" + dsn + "'");
  return Attachment(handle, true);
}

Attachment Attachment::create(const std::string& dsn, const Credentials& credentials) {
  Dpb dpb;
  dpb.credentials(credentials);
  dpb.integer(isc_dpb_page_size, 8192);
  dpb.integer(isc_dpb_sql_dialect, SQL_DIALECT_V6);
  dpb.text(isc_dpb_set_db_charset, "WIN1251");
  ISC_STATUS_ARRAY status;
  isc_db_handle handle = 0;
  isc_create_database(status, 0, dsn.c_str(), &handle, dpb.size(), dpb.data(), 0);
  detail::check(status, "CREATE DATABASE '" + dsn + "'");
  return Attachment(handle, true);
}

Attachment::Attachment(Attachment&& other) noexcept
    : handle_(other.handle_), owning_(other.owning_) {
  other.handle_ = 0;
  other.owning_ = false;
}

Attachment& Attachment::operator=(Attachment&& other) noexcept {
  // Without this test a self-assignment would detach the owned handle and then zero it.
  if (this != &other) {
    if (owning_ && handle_ != 0) {
      ISC_STATUS_ARRAY status;
      isc_db_handle h = handle_;
      isc_detach_database(status, &h);
    }
    handle_ = other.handle_;
    owning_ = other.owning_;
    other.handle_ = 0;
    other.owning_ = false;
  }
  return *this;
}

Attachment::~Attachment() {
  if (owning_ && handle_ != 0) {
    ISC_STATUS_ARRAY status;
    isc_db_handle h = handle_;
    isc_detach_database(status, &h);
    try {
      detail::check(status, "DETACH");
    } catch (const Error& e) {
      // Destructors never throw (an open transaction keeps the server from detaching).
      std::fprintf(stderr, "db: detach failed: %s\n", e.what());
    }
  }
}

// The library gets a copy of the handle, so when the detach fails and throws, handle_ is still set
// and close() can be called again. After success the zero keeps the destructor from detaching a
// second time.
void Attachment::close() {
  if (owning_ && handle_ != 0) {
    ISC_STATUS_ARRAY status;
    isc_db_handle h = handle_;
    isc_detach_database(status, &h);
    detail::check(status, "DETACH");
  }
  handle_ = 0;
}

void Attachment::executeImmediate(const std::string& sql) {
  if (handle_ == 0) detail::usage("The database is not attached", sql);
  Transaction tx{*this, Tpb::write()};
  ISC_STATUS_ARRAY status;
  isc_db_handle db = handle_;
  isc_tr_handle tr = tx.handle();
  isc_dsql_execute_immediate(status, &db, &tr, 0, sql.c_str(), SQL_DIALECT_V6, nullptr);
  detail::check(status, sql);
  // Reached only when the statement succeeded, since check() throws otherwise; Firebird makes DDL
  // take effect at commit.
  tx.commit();
}

}  // namespace db
