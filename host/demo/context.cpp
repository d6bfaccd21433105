/*
 * Gives the fillers repeatable random draws and cached SQL within one transaction. beginFiller()
 * restarts the generator from the seed and the filler's name, so extra draws in one filler leave
 * the others' rows unchanged. exec(), select() and scalar() all go through statement(), which
 * prepares each SQL text once; callers with equal text share one statement.
 */
#include <string_view>

#include "demo/demo.h"

namespace demo {

// Both ends are included, and low must not exceed high. Unsigned arithmetic avoids signed
// overflow. For range(3, 5) the span is 3, and a draw of 7 gives 3 + 1 = 4.
std::int64_t Rng::range(std::int64_t low, std::int64_t high) {
  const auto span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) + 1;
  const std::uint64_t draw = engine_();
  // span is 0 only for the full 64-bit range, where every draw fits.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) +
                                   (span == 0 ? draw : draw % span));
}

double Rng::unit() {
  // Keeps 53 bits, a double's precision, so the result is at least 0 and below 1.
  return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}

namespace {

// FNV-1a: a fixed hash of a filler's name, so its stream does not depend on its position.
std::uint64_t nameHash(std::string_view name) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : name) h = (h ^ c) * 0x100000001b3ULL;
  return h;
}

}  // namespace

Context::Context(db::Attachment& attachment, db::Transaction& tx, int size, std::uint64_t seed)
    : attachment_(attachment), tx_(tx), size_(size), seed_(seed), rng_(seed) {}

void Context::beginFiller(const std::string& name) {
  rng_ = Rng{seed_ * 0x9E3779B97F4A7C15ULL ^ nameHash(name)};
}

db::Statement& Context::statement(const std::string& sql) {
  auto it = statements_.find(sql);
  if (it == statements_.end()) {
    it = statements_.emplace(sql, std::make_unique<db::Statement>(tx_, sql)).first;
  }
  return *it->second;
}

void Context::exec(const std::string& sql, std::initializer_list<var::Variant> params) {
  statement(sql).execute(tx_, params);
}

std::vector<std::vector<var::Variant>> Context::select(const std::string& sql,
                                                       std::initializer_list<var::Variant> params) {
  db::Statement& st = statement(sql);
  st.execute(tx_, params);
  std::vector<std::vector<var::Variant>> rows;
  while (st.fetch()) rows.push_back(st.row());
  // Leaves no cursor open on the cached statement.
  st.close();
  return rows;
}

std::int64_t Context::scalar(const std::string& sql) {
  db::Statement& st = statement(sql);
  st.execute(tx_);
  // No row and Null both give 0, as with MAX over an empty table.
  const std::int64_t value = st.fetch() ? st.value(0).intOr(0) : 0;
  st.close();
  return value;
}

}  // namespace demo
