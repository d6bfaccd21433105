// The demo month's sources beside the visits: hospital and day-hospital courses (some running on,
// some with child courses, operations or chosen days), long-term courses billed month by month,
// completed cases of several visit services, and psychiatric courses of every length class, with
// the services, groups and prices that bill them.
//
//   demo::createDemoDatabase("out/demo.fdb", 1, 42);
//   demo::sources::addToDatabase("out/demo.fdb", 1, 42);   // the same size and seed: the same rows
//
// They are added to a finished demo database rather than generated with it, so that a demo
// database without them keeps exactly the rows it always had.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/db/attachment.h"

namespace demo {
class Context;
class Rng;
}  // namespace demo

namespace demo::sources {

// The services of the sources are numbered from here (USL.USL_CD).
inline constexpr std::int32_t kFirstServiceId = 3001;
// Per size step.
inline constexpr int kCoursesPerSize = 60;
inline constexpr int kRunningCoursesPerSize = 15;
inline constexpr int kCasesPerSize = 40;
inline constexpr int kPsychCoursesPerSize = 16;

// A UUID in the text form CHAR_TO_UUID takes, drawn from `rng`: the same seed, the same UUIDs.
std::string RandomUuid(Rng& rng);

// Writes the sources into a demo database being filled (after the visits and prices).
void fill(Context& c);

// Adds the sources, and the federal kinds made from them (demo/federal.h), to the finished demo
// database FILE in one write transaction.
void addToDatabase(const std::filesystem::path& file, int size, std::uint64_t seed,
                   const db::Credentials& credentials = {});

}  // namespace demo::sources
