// The folder a file request writes into, made ready before anything is built for it:
//
//   PrepareOutputFolder(outDir);   // throws std::runtime_error with the text for the caller
//
// An unfinished commit of an earlier build that was killed there is finished or removed (and the
// error log says which), the temporary files of killed writers are removed, and a folder that is
// missing, is no folder or cannot be written is refused with its reason - before the registry
// dataset of a large account takes minutes to build.
#pragma once

#include <string>

void PrepareOutputFolder(const std::string& folder);
