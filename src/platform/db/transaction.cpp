#include "platform/db/transaction.h"

#include <ctime>
// ctime must come first: ibase.h uses struct tm without including it.
#include <ibase.h>

#include <cstdio>
#include <exception>

#include "platform/db/attachment.h"
#include "platform/db/detail/check.h"
#include "platform/db/error.h"

namespace db {

static_assert(sizeof(isc_tr_handle) == sizeof(std::uint32_t), "handles cross as 32-bit values");

Tpb Tpb::read() {
  return Tpb{std::string{static_cast<char>(isc_tpb_version3),
                         static_cast<char>(isc_tpb_read_committed),
                         static_cast<char>(isc_tpb_rec_version), static_cast<char>(isc_tpb_nowait),
                         static_cast<char>(isc_tpb_read)}};
}

// Read-write is the server's default access mode, so the block names only the three parameters.
Tpb Tpb::write() {
  return Tpb{
      std::string{static_cast<char>(isc_tpb_version3), static_cast<char>(isc_tpb_read_committed),
                  static_cast<char>(isc_tpb_rec_version), static_cast<char>(isc_tpb_nowait)}};
}

Transaction::Transaction(Attachment& attachment, Tpb tpb, Start start)
    : attachment_(&attachment), tpb_(std::move(tpb)) {
  if (start == Start::Now) this->start();
}

Transaction::~Transaction() {
  if (handle_ == 0) return;
  try {
    rollback();
  } catch (const std::exception& e) {
    // Destructors never throw; the server drops the transaction with the attachment anyway.
    std::fprintf(stderr, "db: rollback on destruction failed: %s\n", e.what());
  }
}

void Transaction::start() {
  if (handle_ != 0) detail::usage("The transaction is already active");
  if (!attachment_->connected()) detail::usage("The database is not attached");
  ISC_STATUS_ARRAY status;
  isc_db_handle db = attachment_->handle();
  isc_tr_handle tr = 0;
  isc_start_transaction(status, &tr, 1, &db, static_cast<unsigned short>(tpb_.bytes.size()),
                        tpb_.bytes.data());
  detail::check(status, "START TRANSACTION");
  handle_ = tr;
}

void Transaction::ensureStarted() {
  if (handle_ == 0) start();
}

void Transaction::commit() {
  if (handle_ == 0) detail::usage("Commit of a transaction that is not active");
  ISC_STATUS_ARRAY status;
  isc_tr_handle tr = handle_;
  if (isc_commit_transaction(status, &tr) != 0) {
    // A failed commit (a deferred constraint, a lost connection) leaves the work undone.
    ISC_STATUS_ARRAY ignored;
    isc_rollback_transaction(ignored, &tr);
    handle_ = 0;
    detail::check(status, "COMMIT");
  }
  handle_ = 0;
}

void Transaction::commitRetaining() {
  if (handle_ == 0) detail::usage("Commit of a transaction that is not active");
  ISC_STATUS_ARRAY status;
  isc_tr_handle tr = handle_;
  isc_commit_retaining(status, &tr);
  detail::check(status, "COMMIT RETAINING");
}

void Transaction::rollback() {
  if (handle_ == 0) return;
  ISC_STATUS_ARRAY status;
  isc_tr_handle tr = handle_;
  isc_rollback_transaction(status, &tr);
  // Whatever the server says, this handle is finished: a rollback that fails has lost the
  // connection, and the server ends the transaction with it.
  handle_ = 0;
  detail::check(status, "ROLLBACK");
}

void Transaction::rebind(Attachment& attachment) {
  if (handle_ != 0) detail::usage("The attachment of an active transaction cannot change");
  attachment_ = &attachment;
}

WriteScope::WriteScope(Transaction& tx, Mode mode) : tx_(tx) {
  if (tx.active()) {
    if (mode == Mode::Own) detail::usage("The write transaction is already active");
    return;
  }
  tx.start();
  owned_ = true;
}

WriteScope::~WriteScope() {
  if (!owned_ || done_) return;
  try {
    tx_.rollback();
  } catch (const std::exception& e) {
    // Destructors never throw; a lost connection ends the transaction anyway.
    std::fprintf(stderr, "db: rollback of a write scope failed: %s\n", e.what());
  }
}

void WriteScope::commit() {
  if (done_) detail::usage("Commit of a write scope that is finished");
  done_ = true;
  if (owned_) tx_.commit();
}

}  // namespace db
