/*
 * Builds a demo database under a temporary name and moves it to the requested one when it is
 * complete. createDemoDatabase checks its arguments before it creates anything, then build makes
 * the file, applies the schema, runs the fillers in one write transaction, commits and closes. An
 * exception on the way removes the temporary file and goes on to the caller.
 */
#include "demo/demo.h"

#include <unistd.h>
#include <atomic>
#include <stdexcept>
#include <system_error>

#include "platform/db/script.h"

namespace demo {
namespace {

// A name beside the target that no other run uses.
std::filesystem::path temporaryBeside(const std::filesystem::path& file) {
  static std::atomic<int> counter{0};
  // The process id separates processes and the counter separates calls within one, as in
  // demo.fdb.tmp-4711-0.
  auto name = file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
              std::to_string(counter++);
  return file.parent_path() / name;
}

void build(const std::filesystem::path& file, int size, std::uint64_t seed,
           const std::filesystem::path& schema, const db::Credentials& credentials,
           const Progress& progress) {
  auto say = [&](const std::string& line) {
    if (progress) progress(line);
  };
  auto attachment = db::Attachment::create(file.string(), credentials);
  say("schema: " + schema.string());
  db::applySchema(attachment, schema);
  {
    db::Transaction tx{attachment, db::Tpb::write()};
    // Declared after tx, so its prepared statements are destroyed before the transaction and
    // before the attachment closes.
    Context context{attachment, tx, size, seed};
    for (const auto& filler : fillers()) {
      say(std::string("filling: ") + filler.name);
      context.beginFiller(filler.name);
      filler.fill(context);
    }
    tx.commit();
  }
  attachment.close();
}

}  // namespace

std::filesystem::path schemaDir() {
  return REESTR_SCHEMA_DIR;
}

void createDemoDatabase(const std::filesystem::path& file, int size, std::uint64_t seed,
                        const std::filesystem::path& schema, const db::Credentials& credentials,
                        const Progress& progress) {
  if (size < 1) throw std::invalid_argument("demo database: the size must be at least 1");
  if (std::filesystem::exists(file)) {
    throw std::runtime_error("'" + file.string() +
                             "' already exists: remove it or choose another file name");
  }
  if (!std::filesystem::is_directory(schema)) {
    throw std::runtime_error("the schema folder '" + schema.string() + "' does not exist");
  }
  const auto absolute = std::filesystem::absolute(file);
  const auto temporary = temporaryBeside(absolute);
  try {
    build(temporary, size, seed, schema, credentials, progress);
    std::filesystem::rename(temporary, absolute);
  } catch (...) {
    // The error_code overload does not throw, so a failed removal cannot replace the exception
    // being rethrown.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw;
  }
}

void createDemoDatabase(const std::filesystem::path& file, int size, std::uint64_t seed) {
  createDemoDatabase(file, size, seed, schemaDir());
}

}  // namespace demo
