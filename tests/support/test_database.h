// A database file of one test: a fresh copy of the template that the schema/*.sql files build.
// The template is built once (per content of the schema files) under a file lock, so parallel
// test processes share it; each TestDatabase copies it under a name of its own, attaches to the
// copy (embedded, user SYSDBA, connection character set UTF8) and removes the file when destroyed.
//
//   testsupport::TestDatabase database;
//   db::Transaction tx{database.attachment(), db::Tpb::write()};
//   ...
//
// Throws db::Error (or std::filesystem::filesystem_error) when the template cannot be built; the
// message names the schema file and line that failed.
#pragma once

#include <filesystem>

#include "platform/db/attachment.h"

namespace testsupport {

class TestDatabase {
 public:
  TestDatabase();
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The owning attachment of the copy, open for the life of this object.
  db::Attachment& attachment() { return attachment_; }
  // Another owning attachment to the same file (the same process may attach more than once).
  db::Attachment attach() const;

  // The template, built on first use: "<build>/test-databases/template-<hash>.fdb".
  static std::filesystem::path templatePath();

 private:
  std::filesystem::path path_;
  db::Attachment attachment_;
};

}  // namespace testsupport
