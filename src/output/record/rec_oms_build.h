// The block rows of the chosen accounts: the block dataset filled from the registry dataset,
// case by case. A case is the registry rows of one number REC_NMB within one calculation kind
// (the kind of the row's account); it gets exactly one Z row, from its first row without a
// parent course (else its first row), and every row of it gets an S row followed by that
// treated case's D, U, I, N and O, L, J rows.
//
//   std::string error;
//   if (!DefineBlockFields(blocks, error)) fail(error);
//   if (!BuildRecOMSBlocks(dtMdObj, registryRows, blocks, params, progress, error)) fail(error);
//
// IDCASE is the case number as long as the rows hold cases of one kind only, each with a number;
// rows of several kinds, or rows without a number (each its own case), would repeat or lack it,
// and then every case is numbered by its position in the build (1, 2, ...), so that IDCASE
// stays unique within the files.
//
// The progress hears the number of cases once they are collected, then every case done. The
// first failing record stops the build: False, with the record's text in `error`, and a block
// dataset that was empty before is empty again, so that no half-built case can reach a file.
#pragma once

#include <cstdint>
#include <string>

#include "output/record/ree_acc_set_params.h"
#include "platform/dataset/memory_dataset.h"

class TDtMdObj;

// What the block build tells the one who runs it.
class RecOmsBuildProgress {
 public:
  virtual ~RecOmsBuildProgress() = default;
  virtual void Started(std::int32_t cases) = 0;
  virtual void CaseDone() = 0;
};

bool BuildRecOMSBlocks(TDtMdObj& dtMdObj, ds::MemDataSet& reestr, ds::MemDataSet& blocks,
                       TReeAccSetParams params, RecOmsBuildProgress& progress, std::string& error);
