// Lookup of report template files.
//
// A template is looked up by its name in a folder; a missing name that contains "_" falls back,
// in the same folder, to the part before the first "_" with ".fr3" ("Acc_2.fr3" -> "Acc.fr3").
// `FindReportFile` first tries the clinic's subfolder of the report folder, then the report
// folder itself ("..\Report\" beside the host executable).
//
//   std::filesystem::path file;
//   std::string error;
//   if (!FindReportFileIn(ExeDirFile("..\\Report\\"), "MsgLog.fr3", file, error)) ShowError(error);
//
// Both never throw: a failure is false with "Файл отчета: %s не найден" naming the last file
// tried.
#pragma once

#include <filesystem>
#include <string>

// Looks for `name` in `folder` (then for the part of it before "_" + ".fr3"). A name that is not
// a plain file name is not found.
bool FindReportFileIn(const std::filesystem::path& folder, const std::string& name,
                      std::filesystem::path& fileName, std::string& errorText);

// Looks in `baseFolder`/`subfolder`, then in `baseFolder`. A subfolder that is not a plain name
// (empty, "..", one with a separator: it comes from the clinic's code) counts as not found, and
// only the base folder is tried.
bool FindReportFile(const std::filesystem::path& baseFolder, const std::string& subfolder,
                    const std::string& name, std::filesystem::path& fileName,
                    std::string& errorText);

// The same with the module's report folder, ExeDirFile("..\\Report\\"), as the base.
bool FindReportFile(const std::string& subfolder, const std::string& name,
                    std::filesystem::path& fileName, std::string& errorText);
