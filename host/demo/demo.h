// The demo clinic: a new database with the schema and a deterministic synthetic clinic.
//
//   demo::createDemoDatabase("out/demo.fdb", 1, 42);   // the same size and seed: the same data
//
// The data comes from fillers, one per file of this folder (clinic.cpp, visits.cpp ...), run in
// the fixed order of fillers.cpp inside one write transaction. Each filler gets a random
// generator of its own, seeded from the seed and the filler's name, so adding a filler does not
// change what the others write. The database is built under a temporary name beside FILE and
// renamed to FILE only when complete; an existing FILE is refused, never replaced.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/db/attachment.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"
#include "platform/variant/variant.h"

namespace demo {

// A deterministic generator: std::mt19937_64 is fixed by the standard, the distributions of the
// library are not, so the ranges are computed here.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : engine_(seed) {}
  // An integer in [low, high] (both included; low <= high).
  std::int64_t range(std::int64_t low, std::int64_t high);
  // A number in [0, 1).
  double unit();
  // True with the given probability.
  bool chance(double probability) { return unit() < probability; }
  // One element of a non-empty list.
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(range(0, static_cast<std::int64_t>(items.size()) - 1))];
  }

 private:
  std::mt19937_64 engine_;
};

// What a filler works with.
class Context {
 public:
  Context(db::Attachment& attachment, db::Transaction& tx, int size, std::uint64_t seed);

  db::Attachment& attachment() { return attachment_; }
  db::Transaction& tx() { return tx_; }
  int size() const { return size_; }
  Rng& rng() { return rng_; }
  std::uint64_t seed() const { return seed_; }

  // Runs a statement with parameters; the statement is prepared once per SQL text and kept for
  // the whole generation (fillers insert many rows through the same text).
  void exec(const std::string& sql, std::initializer_list<var::Variant> params = {});
  // The prepared statement of a SQL text, for fillers that fetch.
  db::Statement& statement(const std::string& sql);
  // The rows of a SELECT, read whole.
  std::vector<std::vector<var::Variant>> select(const std::string& sql,
                                                std::initializer_list<var::Variant> params = {});
  // The first column of a SELECT's first row as an integer; 0 without a row or for Null.
  std::int64_t scalar(const std::string& sql);

  // Gives the context the generator of the named filler (called before each filler runs).
  void beginFiller(const std::string& name);

 private:
  db::Attachment& attachment_;
  db::Transaction& tx_;
  int size_;
  std::uint64_t seed_;
  Rng rng_;
  std::map<std::string, std::unique_ptr<db::Statement>> statements_;
};

using Filler = void (*)(Context&);
struct FillerEntry {
  const char* name;
  Filler fill;
};
// The fillers in the order they run (fillers.cpp).
const std::vector<FillerEntry>& fillers();

using Progress = std::function<void(const std::string& line)>;

// The schema folder of the source tree (schema/*.sql, applied in name order).
std::filesystem::path schemaDir();

// Creates FILE (embedded) with the schema of `schema` and the demo clinic. `size` scales the
// amount of data (1 is a small clinic); `progress` hears one line per step. Throws on failure
// (db::Error, std::runtime_error) and then leaves no file behind.
void createDemoDatabase(const std::filesystem::path& file, int size, std::uint64_t seed,
                        const std::filesystem::path& schema,
                        const db::Credentials& credentials = {}, const Progress& progress = {});
// The same with the source tree's schema and the default credentials.
void createDemoDatabase(const std::filesystem::path& file, int size, std::uint64_t seed);

}  // namespace demo
