// A transaction on an attachment, with its parameter block. The module keeps two long-lived
// ones (read and write) that are started and ended many times; scoped work uses the same class:
// destroyed while active, it rolls back (and never throws).
//
//   db::Transaction tx{attachment, db::Tpb::write()};   // started
//   insert.execute(tx, {id, name});
//   tx.commit();                                         // leaving without this rolls back
#pragma once

#include <cstdint>
#include <string>

namespace db {

class Attachment;

// Transaction parameters, as these bytes and no others. read(): read_committed, rec_version,
// nowait, read. write(): read_committed, rec_version, nowait (read-write by default).
struct Tpb {
  std::string bytes;
  static Tpb read();
  static Tpb write();
};

class Transaction {
 public:
  enum class Start { Now, Later };
  Transaction(Attachment& attachment, Tpb tpb, Start start = Start::Now);
  Transaction(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  bool active() const { return handle_ != 0; }
  void start();          // a usage error (db::Error) when already active
  void ensureStarted();  // starts when not active
  void commit();         // a usage error when not active; a failed commit leaves it rolled back
  void commitRetaining();
  void rollback();  // quiet when not active
  // Lets go of the handle without ending the transaction, for an attachment that is gone
  // already (the server ended the transaction with it).
  void release() { handle_ = 0; }
  std::uint32_t handle() const { return handle_; }
  // The attachment may be replaced while the transaction is not active (a new host handle).
  void rebind(Attachment& attachment);
  Attachment& attachment() const { return *attachment_; }

 private:
  Attachment* attachment_;
  Tpb tpb_;
  std::uint32_t handle_ = 0;
};

// The write work of one operation on a long-lived transaction, as a scope that ends only what it
// started. In `Own` mode it starts the transaction, and one that is already active (a caller's)
// is refused with a usage error before anything is touched. In `Join` mode it joins an active
// transaction, which stays its owner's to commit or roll back, also after a failure; when none
// is active it starts one and owns it. An owned transaction is committed by commit() and rolled
// back when the scope is left without it; the destructor never throws.
//
//   db::WriteScope scope{dtMdObj.WriteTransaction()};   // throws when a caller's is active
//   insert.execute(scope.transaction(), {id, name});
//   scope.commit();
class WriteScope {
 public:
  enum class Mode { Own, Join };
  explicit WriteScope(Transaction& tx, Mode mode = Mode::Own);
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;
  ~WriteScope();

  Transaction& transaction() { return tx_; }
  bool joined() const { return !owned_; }
  // Commits an owned transaction; nothing for a joined one. A second commit is a usage error.
  void commit();

 private:
  Transaction& tx_;
  bool owned_ = false;
  bool done_ = false;
};

}  // namespace db
